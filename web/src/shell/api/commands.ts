import { invoke, invokeAhead } from "./invoke";

/**
 * The desktop application's own commands: each command's name, argument keys and answer. The
 * names and camelCase keys are the native command table's (src/app/invoke_handler.cpp, whose list
 * src/app/commands.json both sides' tests check); an optional argument left undefined is not sent.
 * Every call rejects with the command's error string.
 */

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

/**
 * The service's answer to one wait for the next desktop request, made and held by the desktop
 * application so that a request outlives the page that waited for it. `resumed`: an earlier page
 * started this request and never finished it.
 */
export type DesktopQueueAnswer = { status: number; body: string; resumed: boolean };

/** A computer-control command's answer: vantor's report. */
export type ComputerResult = Record<string, unknown>;

type Browser<A> = { args: A; result: BrowserResult };
type Computer<A> = { args: A; result: ComputerResult };
type Target = { target: string };
type None = Record<never, never>;

export interface OwnCommands {
  // Applications, typing, PDFs, grants (answered with a text).
  open_app: { args: { name: string }; result: string };
  close_app: { args: { name: string }; result: string };
  type_text: { args: { text: string }; result: string };
  read_pdf: { args: { path: string }; result: string };
  write_pdf: { args: { path: string; content: string; format?: string }; result: string };
  grant_file_access: { args: { path: string }; result: string };
  grant_folder_access: { args: { path: string; recursive: boolean }; result: string };
  canonicalize_agent_path: { args: { path: string; allowMissingLeaf: boolean }; result: string };
  // Companion window, chat attachments.
  close_companion: { args: None; result: null };
  set_companion_enabled: { args: { enabled: boolean }; result: null };
  /** The chosen file's path, or null when the user cancelled. */
  pick_chat_file: { args: None; result: string | null };
  // The service's desktop queue, waited for by the desktop application.
  desktop_queue_next: { args: { user: string; authorization: string; desktopId: string }; result: DesktopQueueAnswer };
  /** The page started (`finished` false) or finished the request the queue handed it. */
  desktop_queue_mark: { args: { user: string; requestId: string; finished: boolean }; result: null };
  /** Posts a request's result; the service's status. A settled one finishes the request. */
  desktop_queue_post: {
    args: { user: string; authorization: string; desktopId: string; requestId: string; body: string };
    result: { status: number };
  };
  // Browser.
  browser_open: Browser<{ url: string }>;
  browser_snapshot: Browser<{ opts?: SnapshotOpts }>;
  browser_click: Browser<Target>;
  browser_dblclick: Browser<Target>;
  browser_check: Browser<Target>;
  browser_uncheck: Browser<Target>;
  browser_hover: Browser<Target>;
  browser_scrollintoview: Browser<Target>;
  browser_get_text: Browser<Target>;
  browser_get_value: Browser<Target>;
  browser_fill: Browser<{ target: string; text: string }>;
  browser_type: Browser<{ target: string; text: string }>;
  browser_select: Browser<{ target: string; value: string }>;
  browser_press: Browser<{ key: string }>;
  browser_keyboard_insert: Browser<{ text: string }>;
  browser_frame: Browser<{ selector: string }>;
  browser_wait: Browser<{ milliseconds?: number; selector?: string }>;
  browser_scroll: Browser<{ direction: string; pixels?: number }>;
  browser_find: Browser<{ locator: string; value: string; action: string; text?: string }>;
  browser_dialog: Browser<{ action: string; text?: string }>;
  browser_upload: Browser<{ target: string; files: string[] }>;
  browser_screenshot: Browser<{ full?: boolean }>;
  browser_diff_snapshot: Browser<{ selector?: string }>;
  browser_tab: Browser<{ action: string; target?: string }>;
  browser_batch: Browser<{ steps: BatchStep[]; bail?: boolean }>;
  browser_close: Browser<None>;
  browser_cancel_active: Browser<None>;
  // Computer control.
  computer_open_app: Computer<{ identifier: string }>;
  computer_snapshot: Computer<{ pid?: number; page?: number }>;
  computer_click: Computer<{ target: string; button?: string; ax?: boolean }>;
  computer_fill: Computer<{ target: string; text: string }>;
  computer_type: Computer<{ text: string }>;
  computer_press: Computer<{ key: string; modifiers?: string[] }>;
  computer_scroll: Computer<{ target?: string; deltaY: number; deltaX?: number }>;
  computer_diff: Computer<None>;
  computer_cancel_active: Computer<None>;
}

export type OwnCommand = keyof OwnCommands;
export type CommandArgs<C extends OwnCommand> = OwnCommands[C]["args"];
export type CommandResult<C extends OwnCommand> = OwnCommands[C]["result"];
/** The argument keys of a command. */
export type CommandArgKey<C extends OwnCommand> = keyof CommandArgs<C> & string;
/**
 * A command's arguments as an agent gave them: the keys are the command's, the values are passed
 * on unchecked, since the native command checks them and answers its own argument error.
 */
export type ForwardedArgs<C extends OwnCommand> = { [K in CommandArgKey<C>]?: unknown };

/** Calls an own command. */
export function ownCommand<C extends OwnCommand>(command: C, args: CommandArgs<C>): Promise<CommandResult<C>> {
  return invoke<CommandResult<C>>(command, args);
}

/** Calls an own command with an agent's values (the desktop bridge). */
export function forwardCommand<C extends OwnCommand>(command: C, args: ForwardedArgs<C>): Promise<CommandResult<C>> {
  return invoke<CommandResult<C>>(command, args);
}

export const closeCompanion = () => ownCommand("close_companion", {});
export const setCompanionEnabled = (enabled: boolean) => ownCommand("set_companion_enabled", { enabled });
/** The chosen file's path, or null when the user cancelled. */
export const pickChatFile = () => ownCommand("pick_chat_file", {});

export const desktopQueueNext = (user: string, authorization: string, desktopId: string) =>
  ownCommand("desktop_queue_next", { user, authorization, desktopId });
export const desktopQueueMark = (user: string, requestId: string, finished: boolean) =>
  ownCommand("desktop_queue_mark", { user, requestId, finished });
/** Marks the request started ahead of every later call of this page (see invokeAhead). */
export const desktopQueueMarkStartedAhead = (user: string, requestId: string): Promise<CommandResult<"desktop_queue_mark">> => {
  const args: CommandArgs<"desktop_queue_mark"> = { user, requestId, finished: false };
  return invokeAhead("desktop_queue_mark", args);
};
export const desktopQueuePost = (user: string, authorization: string, desktopId: string, requestId: string, body: string) =>
  ownCommand("desktop_queue_post", { user, authorization, desktopId, requestId, body });
