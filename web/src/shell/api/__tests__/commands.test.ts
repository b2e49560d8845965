import { afterEach, describe, expect, it, vi } from "vitest";
import { closeCompanion, ownCommand, pickChatFile, setCompanionEnabled, type CommandArgs, type OwnCommand } from "../commands";
import nativeCommandList from "../../../../../src/app/commands.json";

type Sent = { command: string; args: Record<string, unknown> };

// A fake IPC scheme that records each call and answers `answer`.
function fakeShell(answer: unknown = "ok", status = 200) {
  const sent: Sent[] = [];
  vi.stubGlobal(
    "fetch",
    vi.fn(async (url: string, init: RequestInit) => {
      sent.push({
        command: decodeURIComponent(url.slice("ipc://localhost/".length)),
        args: JSON.parse(init.body as string),
      });
      return new Response(JSON.stringify(answer), { status });
    }),
  );
  return sent;
}

afterEach(() => vi.unstubAllGlobals());

// Every own command with every argument, optional ones included: the type makes this table name
// each command of the typed layer with exactly its keys, so the table is the typed layer's view.
const everyArgument: { [C in OwnCommand]: Required<CommandArgs<C>> } = {
  open_app: { name: "Editor" },
  close_app: { name: "Editor" },
  type_text: { text: "hi" },
  read_pdf: { path: "/h/a.pdf" },
  write_pdf: { path: "/h/b.pdf", content: "# T", format: "markdown" },
  grant_file_access: { path: "/h/a" },
  grant_folder_access: { path: "/h", recursive: true },
  canonicalize_agent_path: { path: "~", allowMissingLeaf: false },
  close_companion: {},
  set_companion_enabled: { enabled: false },
  pick_chat_file: {},
  desktop_queue_next: { user: "u1", authorization: "Bearer t", desktopId: "desk-1" },
  desktop_queue_mark: { user: "u1", requestId: "r1", finished: true },
  desktop_queue_post: { user: "u1", authorization: "Bearer t", desktopId: "desk-1", requestId: "r1", body: "{}" },
  browser_open: { url: "https://a.test" },
  browser_snapshot: { opts: { interactive: true, page: 2 } },
  browser_click: { target: "@e1" },
  browser_dblclick: { target: "@e1" },
  browser_check: { target: "@e1" },
  browser_uncheck: { target: "@e1" },
  browser_hover: { target: "@e1" },
  browser_scrollintoview: { target: "@e1" },
  browser_get_text: { target: "@e1" },
  browser_get_value: { target: "@e1" },
  browser_fill: { target: "@e1", text: "x" },
  browser_type: { target: "@e1", text: "x" },
  browser_select: { target: "@e1", value: "v" },
  browser_press: { key: "Enter" },
  browser_keyboard_insert: { text: "x" },
  browser_frame: { selector: "#f" },
  browser_wait: { milliseconds: 500, selector: "#f" },
  browser_scroll: { direction: "down", pixels: 300 },
  browser_find: { locator: "role", value: "button", action: "click", text: "x" },
  browser_dialog: { action: "accept", text: "yes" },
  browser_upload: { target: "@e2", files: ["/h/a.txt"] },
  browser_screenshot: { full: true },
  browser_diff_snapshot: { selector: "#f" },
  browser_tab: { action: "list", target: "1" },
  browser_batch: { steps: [{ verb: "click", target: "@e1" }], bail: false },
  browser_close: {},
  browser_cancel_active: {},
  computer_open_app: { identifier: "org.example.App" },
  computer_snapshot: { pid: 42, page: 1 },
  computer_click: { target: "@e1", button: "right", ax: true },
  computer_fill: { target: "@e1", text: "x" },
  computer_type: { text: "x" },
  computer_press: { key: "c", modifiers: ["ctrl"] },
  computer_scroll: { target: "@e1", deltaY: -3, deltaX: 0 },
  computer_diff: {},
  computer_cancel_active: {},
};

// The native table's own list (src/app/commands.json, which its test checks against the table):
// the typed layer names each listed command with exactly its argument keys and no other command,
// so a renamed command or key fails here.
describe("the typed commands against the native command list", () => {
  const listed = new Map(
    nativeCommandList.map((row) => {
      const [name, , ...args] = row.split(" ");
      return [name, args.map((arg) => arg.slice(0, arg.indexOf(":")).replace(/\?$/, "")).sort()] as const;
    }),
  );

  it("sends each listed command with its listed keys, and covers the whole list", async () => {
    const sent = fakeShell();
    const seen = new Map<string, string[]>();
    for (const [command, args] of Object.entries(everyArgument)) {
      await ownCommand(command as OwnCommand, args as never);
      const call = sent.pop()!;
      expect(call.command).toBe(command);
      seen.set(call.command, Object.keys(call.args).sort());
    }
    expect(Object.fromEntries(seen)).toEqual(Object.fromEntries(listed));
  });
});

describe("the own commands", () => {
  it.each([
    ["closeCompanion", () => closeCompanion(), "close_companion", {}],
    ["setCompanionEnabled", () => setCompanionEnabled(false), "set_companion_enabled", { enabled: false }],
    ["pickChatFile", () => pickChatFile(), "pick_chat_file", {}],
  ])("%s sends its command", async (_name, call, command, args) => {
    const sent = fakeShell();
    await call();
    expect(sent).toEqual([{ command, args }]);
  });

  it("leaves out an unset option, answers the command's result and rejects with its error string", async () => {
    const sent = fakeShell("PDF written: /h/b.pdf");
    await expect(ownCommand("write_pdf", { path: "/h/b.pdf", content: "# T" })).resolves.toBe("PDF written: /h/b.pdf");
    expect(sent).toEqual([{ command: "write_pdf", args: { path: "/h/b.pdf", content: "# T" } }]);
    fakeShell("Application name contains unsupported characters", 400);
    await expect(ownCommand("open_app", { name: "../x" })).rejects.toBe("Application name contains unsupported characters");
  });
});
