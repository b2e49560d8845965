import { afterEach, describe, expect, it, vi } from "vitest";
import * as commands from "../commands";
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

// Every own command of the native table: its function, a call, and what reaches the shell.
const table: [string, () => Promise<unknown>, string, Record<string, unknown>][] = [
  ["openApp", () => commands.openApp("Editor"), "open_app", { name: "Editor" }],
  ["closeApp", () => commands.closeApp("Editor"), "close_app", { name: "Editor" }],
  ["typeText", () => commands.typeText("hi"), "type_text", { text: "hi" }],
  ["readPdf", () => commands.readPdf("/h/a.pdf"), "read_pdf", { path: "/h/a.pdf" }],
  ["writePdf", () => commands.writePdf("/h/b.pdf", "# T"), "write_pdf", { path: "/h/b.pdf", content: "# T" }],
  ["grantFileAccess", () => commands.grantFileAccess("/h/a"), "grant_file_access", { path: "/h/a" }],
  ["grantFolderAccess", () => commands.grantFolderAccess("/h", true), "grant_folder_access", { path: "/h", recursive: true }],
  [
    "canonicalizeAgentPath",
    () => commands.canonicalizeAgentPath("~", false),
    "canonicalize_agent_path",
    { path: "~", allowMissingLeaf: false },
  ],
  ["closeCompanion", () => commands.closeCompanion(), "close_companion", {}],
  ["setCompanionEnabled", () => commands.setCompanionEnabled(false), "set_companion_enabled", { enabled: false }],
  ["pickChatFile", () => commands.pickChatFile(), "pick_chat_file", {}],
  ["browserOpen", () => commands.browserOpen("https://a.test"), "browser_open", { url: "https://a.test" }],
  [
    "browserSnapshot",
    () => commands.browserSnapshot({ interactive: true, page: 2 }),
    "browser_snapshot",
    { opts: { interactive: true, page: 2 } },
  ],
  ["browserClick", () => commands.browserClick("@e1"), "browser_click", { target: "@e1" }],
  ["browserDblclick", () => commands.browserDblclick("@e1"), "browser_dblclick", { target: "@e1" }],
  ["browserCheck", () => commands.browserCheck("@e1"), "browser_check", { target: "@e1" }],
  ["browserUncheck", () => commands.browserUncheck("@e1"), "browser_uncheck", { target: "@e1" }],
  ["browserHover", () => commands.browserHover("@e1"), "browser_hover", { target: "@e1" }],
  ["browserScrollintoview", () => commands.browserScrollintoview("@e1"), "browser_scrollintoview", { target: "@e1" }],
  ["browserGetText", () => commands.browserGetText("@e1"), "browser_get_text", { target: "@e1" }],
  ["browserGetValue", () => commands.browserGetValue("@e1"), "browser_get_value", { target: "@e1" }],
  ["browserFill", () => commands.browserFill("@e1", "x"), "browser_fill", { target: "@e1", text: "x" }],
  ["browserType", () => commands.browserType("@e1", "x"), "browser_type", { target: "@e1", text: "x" }],
  ["browserSelect", () => commands.browserSelect("@e1", "v"), "browser_select", { target: "@e1", value: "v" }],
  ["browserPress", () => commands.browserPress("Enter"), "browser_press", { key: "Enter" }],
  ["browserKeyboardInsert", () => commands.browserKeyboardInsert("x"), "browser_keyboard_insert", { text: "x" }],
  ["browserFrame", () => commands.browserFrame("#f"), "browser_frame", { selector: "#f" }],
  ["browserWait", () => commands.browserWait(500), "browser_wait", { milliseconds: 500 }],
  ["browserScroll", () => commands.browserScroll("down", 300), "browser_scroll", { direction: "down", pixels: 300 }],
  [
    "browserFind",
    () => commands.browserFind("role", "button", "click"),
    "browser_find",
    { locator: "role", value: "button", action: "click" },
  ],
  ["browserDialog", () => commands.browserDialog("accept", "yes"), "browser_dialog", { action: "accept", text: "yes" }],
  ["browserUpload", () => commands.browserUpload("@e2", ["/h/a.txt"]), "browser_upload", { target: "@e2", files: ["/h/a.txt"] }],
  ["browserScreenshot", () => commands.browserScreenshot(true), "browser_screenshot", { full: true }],
  ["browserDiffSnapshot", () => commands.browserDiffSnapshot(), "browser_diff_snapshot", {}],
  ["browserTab", () => commands.browserTab("list"), "browser_tab", { action: "list" }],
  [
    "browserBatch",
    () => commands.browserBatch([{ verb: "click", target: "@e1" }], false),
    "browser_batch",
    { steps: [{ verb: "click", target: "@e1" }], bail: false },
  ],
  ["browserClose", () => commands.browserClose(), "browser_close", {}],
  ["browserCancelActive", () => commands.browserCancelActive(), "browser_cancel_active", {}],
  ["computerOpenApp", () => commands.computerOpenApp("org.example.App"), "computer_open_app", { identifier: "org.example.App" }],
  ["computerSnapshot", () => commands.computerSnapshot(42), "computer_snapshot", { pid: 42 }],
  ["computerClick", () => commands.computerClick("@e1", "right", true), "computer_click", { target: "@e1", button: "right", ax: true }],
  ["computerFill", () => commands.computerFill("@e1", "x"), "computer_fill", { target: "@e1", text: "x" }],
  ["computerType", () => commands.computerType("x"), "computer_type", { text: "x" }],
  ["computerPress", () => commands.computerPress("c", ["ctrl"]), "computer_press", { key: "c", modifiers: ["ctrl"] }],
  ["computerScroll", () => commands.computerScroll(-3, "@e1"), "computer_scroll", { target: "@e1", deltaY: -3 }],
  ["computerDiff", () => commands.computerDiff(), "computer_diff", {}],
  ["computerCancelActive", () => commands.computerCancelActive(), "computer_cancel_active", {}],
];

describe("the own commands", () => {
  it("has one function for each of the 47 commands", () => {
    expect(new Set(table.map(([, , command]) => command)).size).toBe(47);
    const exported = Object.entries(commands).filter(([, v]) => typeof v === "function");
    expect(exported.map(([name]) => name).sort()).toEqual(table.map(([name]) => name).sort());
  });

  it.each(table)("%s sends its command with camelCase keys, leaving out unset options", async (_name, call, command, args) => {
    const sent = fakeShell();
    await call();
    expect(sent).toEqual([{ command, args }]);
  });

  it("answers the command's result and rejects with its error string", async () => {
    fakeShell("Launched Editor");
    await expect(commands.openApp("Editor")).resolves.toBe("Launched Editor");
    fakeShell("Application name contains unsupported characters", 400);
    await expect(commands.openApp("../x")).rejects.toBe("Application name contains unsupported characters");
  });
});

// The native table's own list (src/app/commands.json, which its test checks against the table):
// every typed function sends a listed command with exactly that command's argument keys, and
// every listed command has its function, so a renamed command or key fails here.
describe("the typed commands against the native command list", () => {
  const listed = new Map(
    nativeCommandList.map((row) => {
      const [name, , ...args] = row.split(" ");
      return [name, args.map((arg) => arg.slice(0, arg.indexOf(":")).replace(/\?$/, "")).sort()] as const;
    }),
  );

  it("sends each listed command with its listed keys, and covers the whole list", async () => {
    const sent = fakeShell();
    const functions = Object.entries(commands as unknown as Record<string, unknown>).filter(
      (entry): entry is [string, (...args: unknown[]) => Promise<unknown>] => typeof entry[1] === "function",
    );
    const seen = new Map<string, string[]>();
    for (const [name, fn] of functions) {
      // Every parameter given, so that every optional key is sent too.
      await fn(...Array.from({ length: fn.length }, () => "x"));
      const call = sent.pop()!;
      expect(listed.has(call.command), `${name} sends an unlisted command "${call.command}"`).toBe(true);
      seen.set(call.command, Object.keys(call.args).sort());
    }
    expect(Object.fromEntries(seen)).toEqual(Object.fromEntries(listed));
  });
});
