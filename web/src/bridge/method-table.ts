// The one table of desktop methods that both transports (room calls and the request queue) run.
// Every method takes a JSON object and answers JSON text.
import { denyAllApprovals, requestApproval } from "./approvals";
import { localMethods } from "./local-methods";
import {
  callCommand,
  checkPayloadSize,
  failureValue,
  invokeCommandTool,
  isPlainObject,
  method,
  textHandler,
  type DesktopHandler,
  type DesktopMethod,
  type Payload,
} from "./method-kit";
import { resolveGrantedPath } from "./path-policy";
import { publishAgentProgress } from "./progress";
import { rpcError } from "./rpc-error";

/** The room's view of the table: each method as a handler of payload text. */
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
  name: string,
  description: string,
  detailOf: (payload: Payload) => string,
  timeoutMs: number | undefined,
  success: object,
  refusal: object,
): DesktopMethod {
  return method(async (payload, { signal }) => {
    const allowed = await requestApproval(name, description, detailOf(payload), timeoutMs, signal);
    return { ...(allowed && !signal?.aborted ? success : refusal) };
  });
}

function cancel(command: "browser_cancel_active" | "computer_cancel_active"): DesktopMethod {
  return method(async () => {
    denyAllApprovals();
    return callCommand(command, {});
  });
}

function progress(kind: "browser" | "computer"): DesktopMethod {
  // A report that does not parse, or that the event refuses, is dropped; the agent is never
  // failed for it.
  const reported = () => ({ success: true });
  return method((payload) => {
    try {
      publishAgentProgress(kind, payload);
    } catch {
      // Dropped.
    }
    return Promise.resolve(reported());
  }, reported);
}

const upload: DesktopMethod = method(async (payload, { signal }) => {
  try {
    const files = Array.isArray(payload.files) ? payload.files : [];
    const resolved = await Promise.all(
      files.map((file) => {
        if (typeof file !== "string") throw rpcError("Upload file paths must be text");
        return resolveGrantedPath(file, false);
      }),
    );
    const allowed = await requestApproval("browser:confirm", "Upload local files", resolved.join("\n"), undefined, signal);
    if (!allowed || signal?.aborted) return { success: false, error: "User denied the upload." };
    return await callCommand("browser_upload", { target: payload.target, files: resolved });
  } catch (failure) {
    return failureValue(failure);
  }
}, failureValue);

const tool = invokeCommandTool;

function browserMethods(): [string, DesktopMethod][] {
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
    ["browser:upload", upload],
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
      ),
    ],
  ];
}

function computerMethods(): [string, DesktopMethod][] {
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
      ),
    ],
  ];
}

function agentConfirm(): DesktopMethod {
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
  );
}

// No prototype: only the table's own ids name methods ("toString" is none of them).
function frozenTable<T>(entries: [string, T][]): Readonly<Record<string, T>> {
  const table = Object.create(null) as Record<string, T>;
  for (const [id, entry] of entries) table[id] = entry;
  return Object.freeze(table);
}

/** Every desktop method, built once; each call brings its own signal. */
const DESKTOP_METHODS = frozenTable<DesktopMethod>([
  ...localMethods(),
  ...browserMethods(),
  ...computerMethods(),
  ["agent:confirm", agentConfirm()],
]);

/** The table as room handlers, whose approvals are all tied to `signal`. */
export function createDesktopMethodTable(signal?: AbortSignal): DesktopMethodTable {
  return frozenTable(Object.entries(DESKTOP_METHODS).map(([id, entry]): [string, DesktopHandler] => [id, textHandler(entry, signal)]));
}

/** The method ids in table order, which is also the order of registration. */
export function desktopMethodIds(): string[] {
  return Object.keys(DESKTOP_METHODS);
}

export interface RunDesktopMethodOptions {
  signal?: AbortSignal;
}

/** The local dispatcher: runs `method` with `payload` and answers its JSON value. */
export async function runDesktopMethod(id: string, payload: unknown, options: RunDesktopMethodOptions = {}): Promise<unknown> {
  if (!isPlainObject(payload)) throw rpcError("RPC payload must be a JSON object");
  if (options.signal?.aborted) throw rpcError("Desktop request was cancelled");
  if (!Object.hasOwn(DESKTOP_METHODS, id)) throw rpcError(`Unsupported desktop method: "${id}"`);
  const entry = DESKTOP_METHODS[id];
  try {
    checkPayloadSize(payload);
  } catch (failure) {
    if (!entry.refused) throw failure;
    return entry.refused(failure);
  }
  const value = await entry.run(payload, { signal: options.signal });
  return value === undefined ? null : value;
}
