import { invoke } from "./invoke";

/**
 * The desktop application's own commands, one typed function each. The names and camelCase
 * argument keys are the native command table's (src/app/invoke_handler.cpp); an optional
 * argument left undefined is not sent. Each function rejects with the command's error string.
 */

// --- applications, typing, PDFs, grants (answered with a text) -----------------------------

export const openApp = (name: string) => invoke<string>("open_app", { name });
export const closeApp = (name: string) => invoke<string>("close_app", { name });
export const typeText = (text: string) => invoke<string>("type_text", { text });
export const readPdf = (path: string) => invoke<string>("read_pdf", { path });
export const writePdf = (path: string, content: string, format?: string) => invoke<string>("write_pdf", { path, content, format });
export const grantFileAccess = (path: string) => invoke<string>("grant_file_access", { path });
export const grantFolderAccess = (path: string, recursive: boolean) => invoke<string>("grant_folder_access", { path, recursive });
export const canonicalizeAgentPath = (path: string, allowMissingLeaf: boolean) =>
  invoke<string>("canonicalize_agent_path", { path, allowMissingLeaf });

// --- companion window, chat attachments ------------------------------------------------------

export const closeCompanion = () => invoke<null>("close_companion");
export const setCompanionEnabled = (enabled: boolean) => invoke<null>("set_companion_enabled", { enabled });
/** The chosen file's path, or null when the user cancelled. */
export const pickChatFile = () => invoke<string | null>("pick_chat_file");

// --- browser ---------------------------------------------------------------------------------

/** A browser command's answer: brixel's report ("success" and the verb's fields). */
export type BrowserResult = { success: boolean; [field: string]: unknown };

export type SnapshotOpts = {
  interactive?: boolean;
  urls?: boolean;
  compact?: boolean;
  depth?: number;
  selector?: string;
  page?: number;
};

/** One step of browser_batch: its verb and the verb's fields (or the array form). */
export type BatchStep = { verb: string; [field: string]: unknown } | unknown[];

const browser = (command: string, args: Record<string, unknown> = {}) => invoke<BrowserResult>(command, args);

export const browserOpen = (url: string) => browser("browser_open", { url });
export const browserSnapshot = (opts?: SnapshotOpts) => browser("browser_snapshot", { opts });
export const browserClick = (target: string) => browser("browser_click", { target });
export const browserDblclick = (target: string) => browser("browser_dblclick", { target });
export const browserCheck = (target: string) => browser("browser_check", { target });
export const browserUncheck = (target: string) => browser("browser_uncheck", { target });
export const browserHover = (target: string) => browser("browser_hover", { target });
export const browserScrollintoview = (target: string) => browser("browser_scrollintoview", { target });
export const browserGetText = (target: string) => browser("browser_get_text", { target });
export const browserGetValue = (target: string) => browser("browser_get_value", { target });
export const browserFill = (target: string, text: string) => browser("browser_fill", { target, text });
export const browserType = (target: string, text: string) => browser("browser_type", { target, text });
export const browserSelect = (target: string, value: string) => browser("browser_select", { target, value });
export const browserPress = (key: string) => browser("browser_press", { key });
export const browserKeyboardInsert = (text: string) => browser("browser_keyboard_insert", { text });
export const browserFrame = (selector: string) => browser("browser_frame", { selector });
export const browserWait = (milliseconds?: number, selector?: string) => browser("browser_wait", { milliseconds, selector });
export const browserScroll = (direction: string, pixels?: number) => browser("browser_scroll", { direction, pixels });
export const browserFind = (locator: string, value: string, action: string, text?: string) =>
  browser("browser_find", { locator, value, action, text });
export const browserDialog = (action: string, text?: string) => browser("browser_dialog", { action, text });
export const browserUpload = (target: string, files: string[]) => browser("browser_upload", { target, files });
export const browserScreenshot = (full?: boolean) => browser("browser_screenshot", { full });
export const browserDiffSnapshot = (selector?: string) => browser("browser_diff_snapshot", { selector });
export const browserTab = (action: string, target?: string) => browser("browser_tab", { action, target });
export const browserBatch = (steps: BatchStep[], bail?: boolean) => browser("browser_batch", { steps, bail });
export const browserClose = () => browser("browser_close");
export const browserCancelActive = () => browser("browser_cancel_active");

// --- computer control ------------------------------------------------------------------------

/** A computer-control command's answer: vantor's report. */
export type ComputerResult = Record<string, unknown>;

const computer = (command: string, args: Record<string, unknown> = {}) => invoke<ComputerResult>(command, args);

export const computerOpenApp = (identifier: string) => computer("computer_open_app", { identifier });
export const computerSnapshot = (pid?: number, page?: number) => computer("computer_snapshot", { pid, page });
export const computerClick = (target: string, button?: string, ax?: boolean) => computer("computer_click", { target, button, ax });
export const computerFill = (target: string, text: string) => computer("computer_fill", { target, text });
export const computerType = (text: string) => computer("computer_type", { text });
export const computerPress = (key: string, modifiers?: string[]) => computer("computer_press", { key, modifiers });
export const computerScroll = (deltaY: number, target?: string, deltaX?: number) => computer("computer_scroll", { target, deltaY, deltaX });
export const computerDiff = () => computer("computer_diff");
export const computerCancelActive = () => computer("computer_cancel_active");
