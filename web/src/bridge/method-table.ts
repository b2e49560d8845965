// The one table of desktop methods that both transports (room calls and the request queue) run.
// Every method takes a JSON object and answers JSON text.
import { denyAllApprovals, requestApproval } from "./approvals";
import { localMethods } from "./local-methods";
import {
  callCommand,
  failureAnswer,
  invokeCommandTool,
  isPlainObject,
  parseRpcPayload,
  type DesktopHandler,
  type Payload,
  type RpcInvocation,
} from "./method-kit";
import { resolveGrantedPath } from "./path-policy";
import { publishAgentProgress } from "./progress";
import { rpcError } from "./rpc-error";

export type DesktopMethodTable = Readonly<Record<string, DesktopHandler>>;

const ASK_USER_TIMEOUT_MS = 300_000;
const CONFIRMED = { success: true, approved: true };
const CONFIRM_REFUSED = { success: false, error: "User denied this action — do not retry it." };
const CONTINUED = { success: true, user_continued: true };
const ASK_REFUSED = { success: false, error: "User cancelled — abort the task." };

/** A payload field replaces the default unless it is absent, null, false, zero or empty. */
function fieldOr(payload: Payload, key: string, fallback: string): string {
  const value = payload[key];
  if (value === undefined || value === null || value === false || value === 0 || value === "") return fallback;
  return typeof value === "string" ? value : JSON.stringify(value);
}

function prompt(
  method: string,
  description: string,
  detailOf: (payload: Payload) => string,
  timeoutMs: number | undefined,
  success: object,
  refusal: object,
  signal?: AbortSignal,
): DesktopHandler {
  return async (invocation) => {
    const payload = parseRpcPayload(invocation);
    const allowed = await requestApproval(method, description, detailOf(payload), timeoutMs, signal);
    return JSON.stringify(allowed && !signal?.aborted ? success : refusal);
  };
}

function cancel(command: "browser_cancel_active" | "computer_cancel_active"): DesktopHandler {
  return async (invocation) => {
    parseRpcPayload(invocation);
    denyAllApprovals();
    return callCommand(command, {});
  };
}

function progress(kind: "browser" | "computer"): DesktopHandler {
  return (invocation) => {
    try {
      publishAgentProgress(kind, parseRpcPayload(invocation));
    } catch {
      // A report that does not parse is dropped; the agent is never failed for it.
    }
    return Promise.resolve(JSON.stringify({ success: true }));
  };
}

function upload(signal?: AbortSignal): DesktopHandler {
  return async (invocation) => {
    try {
      const payload = parseRpcPayload(invocation);
      const files = Array.isArray(payload.files) ? payload.files : [];
      const resolved = await Promise.all(
        files.map((file) => {
          if (typeof file !== "string") throw rpcError("Upload file paths must be text");
          return resolveGrantedPath(file, false);
        }),
      );
      const allowed = await requestApproval("browser:confirm", "Upload local files", resolved.join("\n"), undefined, signal);
      if (!allowed || signal?.aborted) return JSON.stringify({ success: false, error: "User denied the upload." });
      return await callCommand("browser_upload", { target: payload.target, files: resolved });
    } catch (failure) {
      return failureAnswer(failure);
    }
  };
}

const tool = invokeCommandTool;

function browserMethods(signal?: AbortSignal): [string, DesktopHandler][] {
  return [
    ["browser:open", tool("browser_open", ["url"])],
    ["browser:snapshot", tool("browser_snapshot", ["opts", "opts", null])],
    ["browser:click", tool("browser_click", ["target"])],
    ["browser:fill", tool("browser_fill", ["target"], ["text"])],
    ["browser:type", tool("browser_type", ["target"], ["text"])],
    ["browser:press", tool("browser_press", ["key"])],
    ["browser:get_text", tool("browser_get_text", ["target"])],
    ["browser:screenshot", tool("browser_screenshot", ["full", "full", false])],
    ["browser:scroll", tool("browser_scroll", ["direction"], ["pixels"])],
    ["browser:wait", tool("browser_wait", ["milliseconds"], ["selector"])],
    ["browser:batch", tool("browser_batch", ["steps"], ["bail"])],
    ["browser:close", tool("browser_close")],
    ["browser:cancel", cancel("browser_cancel_active")],
    ["browser:select", tool("browser_select", ["target"], ["value"])],
    ["browser:keyboard_insert", tool("browser_keyboard_insert", ["text"])],
    ["browser:find", tool("browser_find", ["locator"], ["value"], ["action"], ["text", "text", null])],
    ["browser:check", tool("browser_check", ["target"])],
    ["browser:uncheck", tool("browser_uncheck", ["target"])],
    ["browser:dblclick", tool("browser_dblclick", ["target"])],
    ["browser:hover", tool("browser_hover", ["target"])],
    ["browser:scrollintoview", tool("browser_scrollintoview", ["target"])],
    ["browser:frame", tool("browser_frame", ["selector"])],
    ["browser:diff_snapshot", tool("browser_diff_snapshot", ["selector", "selector", null])],
    ["browser:get_value", tool("browser_get_value", ["target"])],
    ["browser:tab", tool("browser_tab", ["action"], ["target", "target", null])],
    ["browser:dialog", tool("browser_dialog", ["action"], ["text", "text", null])],
    ["browser:upload", upload(signal)],
    ["browser:progress", progress("browser")],
    [
      "browser:confirm",
      prompt(
        "browser:confirm",
        "Browser action",
        (p) => fieldOr(p, "action", "Perform a sensitive browser action"),
        undefined,
        CONFIRMED,
        CONFIRM_REFUSED,
        signal,
      ),
    ],
    [
      "browser:ask_user",
      prompt(
        "browser:ask_user",
        "Browser needs your help",
        (p) =>
          `${fieldOr(p, "reason", "The browser sub-agent needs your help.")}\n\nClick Continue once you've handled it in the browser window.`,
        ASK_USER_TIMEOUT_MS,
        CONTINUED,
        ASK_REFUSED,
        signal,
      ),
    ],
  ];
}

function computerMethods(signal?: AbortSignal): [string, DesktopHandler][] {
  return [
    ["computer:openApp", tool("computer_open_app", ["identifier"])],
    ["computer:snapshot", tool("computer_snapshot", ["pid", "pid", null], ["page", "page", null])],
    ["computer:click", tool("computer_click", ["target"], ["button", "button", null], ["ax", "ax", null])],
    ["computer:fill", tool("computer_fill", ["target"], ["text"])],
    ["computer:type", tool("computer_type", ["text"])],
    ["computer:press", tool("computer_press", ["key"], ["modifiers", "modifiers", null])],
    ["computer:scroll", tool("computer_scroll", ["target", "target", null], ["deltaY", "delta_y"], ["deltaX", "delta_x", null])],
    ["computer:diff", tool("computer_diff")],
    ["computer:cancel", cancel("computer_cancel_active")],
    [
      "computer:confirm",
      prompt(
        "computer:confirm",
        "Computer Control",
        (p) => fieldOr(p, "action", "Perform a sensitive action"),
        undefined,
        CONFIRMED,
        CONFIRM_REFUSED,
        signal,
      ),
    ],
    ["computer:progress", progress("computer")],
    [
      "computer:ask_user",
      prompt(
        "computer:ask_user",
        "Computer control needs your help",
        (p) => `${fieldOr(p, "reason", "The computer sub-agent needs your help.")}\n\nClick Continue once you've handled it.`,
        ASK_USER_TIMEOUT_MS,
        CONTINUED,
        ASK_REFUSED,
        signal,
      ),
    ],
  ];
}

function agentConfirm(signal?: AbortSignal): DesktopHandler {
  return prompt(
    "agent:confirm",
    "Review action",
    (p) => {
      const action = fieldOr(p, "action", "Perform a sensitive action");
      const kind = typeof p.kind === "string" ? p.kind.trim() : "";
      return kind === "" ? action : `${kind}: ${action}`;
    },
    undefined,
    CONFIRMED,
    CONFIRM_REFUSED,
    signal,
  );
}

/** A fresh table whose approvals are all tied to `signal`. */
export function createDesktopMethodTable(signal?: AbortSignal): DesktopMethodTable {
  const entries: [string, DesktopHandler][] = [
    ...localMethods(signal),
    ...browserMethods(signal),
    ...computerMethods(signal),
    ["agent:confirm", agentConfirm(signal)],
  ];
  // No prototype: only the table's own ids name methods ("toString" is none of them).
  const table = Object.create(null) as Record<string, DesktopHandler>;
  for (const [id, handler] of entries) table[id] = handler;
  return Object.freeze(table);
}

/** The method ids in table order, which is also the order of registration. */
export function desktopMethodIds(table: DesktopMethodTable = createDesktopMethodTable()): string[] {
  return Object.keys(table);
}

export interface RunDesktopMethodOptions {
  requestId?: string;
  callerIdentity?: string;
  signal?: AbortSignal;
  responseTimeout?: number;
}

/** The local dispatcher: runs `method` with `payload` and answers its JSON value. */
export async function runDesktopMethod(method: string, payload: unknown, options: RunDesktopMethodOptions = {}): Promise<unknown> {
  if (!isPlainObject(payload)) throw rpcError("RPC payload must be a JSON object");
  if (options.signal?.aborted) throw rpcError("Desktop request was cancelled");
  const table = createDesktopMethodTable(options.signal);
  if (!Object.hasOwn(table, method)) throw rpcError(`Unsupported desktop method: "${method}"`);
  const invocation: RpcInvocation = {
    requestId: options.requestId ?? `desktop-${Date.now()}`,
    callerIdentity: options.callerIdentity ?? "ulmio-chat",
    payload: JSON.stringify(payload),
    responseTimeout: options.responseTimeout ?? 240_000,
  };
  const text = await table[method](invocation);
  try {
    return JSON.parse(text);
  } catch {
    return text;
  }
}
