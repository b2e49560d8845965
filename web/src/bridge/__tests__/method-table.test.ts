import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { resetApprovals, useApprovalStore } from "../approvals";
import { setDesktopPort } from "../desktop-port";
import { parseRpcPayload } from "../method-kit";
import { createDesktopMethodTable, runDesktopMethod } from "../method-table";
import { AGENT_SETTINGS_FILE, grantFolderAccess, resetPathPolicy, setAgentUser } from "../path-policy";
import { AGENT_PROGRESS_EVENT, type AgentProgressEvent } from "../progress";
import { FakeDesktop } from "./fake-desktop";

let desk: FakeDesktop;

/** Waits for the next question and answers it; gives back what was asked. */
async function answerNext(allow: boolean) {
  await vi.waitFor(() => expect(useApprovalStore.getState().pending).not.toBeNull(), { timeout: 10_000 });
  const asked = useApprovalStore.getState().pending!;
  if (allow) useApprovalStore.getState().approve();
  else useApprovalStore.getState().deny();
  return asked;
}

beforeEach(async () => {
  resetApprovals();
  resetPathPolicy();
  desk = new FakeDesktop("/home/ann");
  desk.dir("/home/ann/Proj/sub").file("/home/ann/Proj/notes.txt", "hello");
  setDesktopPort(desk);
  setAgentUser("user_1");
  await grantFolderAccess("/home/ann/Proj", true);
  desk.calls = [];
  vi.spyOn(console, "log").mockImplementation(() => {});
});
afterEach(() => {
  resetApprovals();
  vi.restoreAllMocks();
});

describe("the table", () => {
  it("holds 60 methods: 17 local, 30 browser, 12 computer and agent:confirm, in registration order", () => {
    const ids = Object.keys(createDesktopMethodTable());
    expect(ids).toHaveLength(60);
    expect(ids.slice(0, 17)).toEqual([
      "fs:grantAccess",
      "fs:read",
      "fs:write",
      "fs:readPdf",
      "fs:writePdf",
      "fs:list",
      "fs:search",
      "fs:info",
      "os:openApp",
      "os:closeApp",
      "os:openUrl",
      "os:typeText",
      "clipboard:read",
      "clipboard:write",
      "fs:openFile",
      "os:info",
      "fs:getPersistedFolders",
    ]);
    expect(ids.filter((id) => id.startsWith("browser:"))).toHaveLength(30);
    expect(ids.filter((id) => id.startsWith("computer:"))).toHaveLength(12);
    expect(ids[59]).toBe("agent:confirm");
  });
});

describe("payload checks", () => {
  it.each([
    ["x".repeat(100_001), "RPC payload is too large"],
    ["{", "RPC payload must be valid JSON"],
    ["[]", "RPC payload must be a JSON object"],
    ["null", "RPC payload must be a JSON object"],
    ["3", "RPC payload must be a JSON object"],
  ])("parseRpcPayload refuses %.20s", (payload, message) => {
    expect(() => parseRpcPayload({ payload })).toThrow(message);
  });

  it("accepts a payload of exactly 100,000 code units", () => {
    const payload = JSON.stringify({ t: "é".repeat(100_000 - 8) });
    expect(payload).toHaveLength(100_000);
    expect(parseRpcPayload({ payload })).toHaveProperty("t");
  });

  it("a local method raises the refusal; a pass-through answers it", async () => {
    const table = createDesktopMethodTable();
    const call = (id: string) => table[id]({ requestId: "r", callerIdentity: "a", payload: "[]", responseTimeout: 1 });
    await expect(call("fs:read")).rejects.toMatchObject({ code: 1, message: "RPC payload must be a JSON object" });
    await expect(call("browser:open")).resolves.toBe('{"success":false,"error":"RPC payload must be a JSON object"}');
  });
});

describe("runDesktopMethod", () => {
  it.each(["shell:execute", "toString", "constructor", "__proto__", "hasOwnProperty", ""])("refuses the unknown id %j", async (id) => {
    await expect(runDesktopMethod(id, {})).rejects.toThrow(`Unsupported desktop method: "${id}"`);
  });

  it.each([null, [], "x", 3])("refuses the payload %j", async (payload) => {
    await expect(runDesktopMethod("fs:info", payload)).rejects.toThrow("RPC payload must be a JSON object");
  });

  it("refuses a payload whose text is over the limit", async () => {
    await expect(runDesktopMethod("fs:read", { path: "x".repeat(100_000) })).rejects.toThrow("RPC payload is too large");
  });

  it("refuses when its signal has already fired", async () => {
    const controller = new AbortController();
    controller.abort();
    await expect(runDesktopMethod("fs:info", {}, { signal: controller.signal })).rejects.toThrow("Desktop request was cancelled");
  });

  it("answers a handler's text that is not JSON as that text", async () => {
    desk.commands.browser_get_text = () => "plain";
    await expect(runDesktopMethod("browser:get_text", { target: "@e1" })).resolves.toBe("plain");
  });
});

describe("approvals", () => {
  describe.each([
    [
      "fs:write",
      { path: "/home/ann/Proj/out.txt", content: "abc" },
      "Write file",
      "Write to: /home/ann/Proj/out.txt\nContent length: 3 chars",
    ],
    [
      "fs:writePdf",
      { path: "/home/ann/Proj/out.pdf", content: "abc" },
      "Write PDF file",
      "Write PDF: /home/ann/Proj/out.pdf\nContent length: 3 chars",
    ],
    ["os:closeApp", { name: "Gedit" }, "Close application", "Quit Gedit. Unsaved work in the app may be affected."],
    ["os:typeText", { text: "héllo" }, "Type text at cursor", "Type 5 characters at the current cursor"],
    ["clipboard:read", {}, "Read clipboard", "Read current clipboard contents"],
    ["clipboard:write", { text: "y".repeat(201) }, "Write to clipboard", `Text: ${"y".repeat(200)}...`],
  ])("%s", (method, payload, description, detail) => {
    it("asks with its description and detail, and a no runs nothing", async () => {
      const run = runDesktopMethod(method, payload);
      const asked = await answerNext(false);
      expect(asked).toMatchObject({ method, description, detail, timeoutMs: 30_000 });
      await expect(run).rejects.toThrow("Action denied by user");
      expect(desk.calls).toEqual([]);
      expect(desk.nodes.has("/home/ann/Proj/out.txt")).toBe(false);
      expect(desk.nodes.has("/home/ann/Proj/out.pdf")).toBe(false);
      expect(desk.clipboard).toBe("");
    });
  });

  it("a cancelled request withdraws its question and never runs", async () => {
    const controller = new AbortController();
    const run = runDesktopMethod("fs:write", { path: "/home/ann/Proj/out.txt", content: "x" }, { signal: controller.signal });
    await vi.waitFor(() => expect(useApprovalStore.getState().pending).not.toBeNull(), { timeout: 10_000 });
    controller.abort();
    await expect(run).rejects.toThrow("Action denied by user");
    expect(useApprovalStore.getState().pending).toBeNull();
    expect(desk.nodes.has("/home/ann/Proj/out.txt")).toBe(false);
  });

  it("a write outside every grant is asked, then refused by the path check", async () => {
    const run = runDesktopMethod("fs:write", { path: "/home/ann/other.txt", content: "x" });
    await answerNext(true);
    await expect(run).rejects.toThrow('Access denied: "/home/ann/other.txt" is not in any granted folder.');
    expect(desk.nodes.has("/home/ann/other.txt")).toBe(false);
  });
});

describe("local methods", () => {
  it("fs:write writes after a yes and answers the canonical path", async () => {
    const run = runDesktopMethod("fs:write", { path: "/home/ann/Proj/sub/../out.txt", content: "abc" });
    await answerNext(true);
    await expect(run).resolves.toEqual({ message: "File written: /home/ann/Proj/out.txt" });
    expect(desk.nodes.get("/home/ann/Proj/out.txt")).toMatchObject({ content: "abc" });
  });

  describe("fs:read", () => {
    it.each([
      ["/home/ann/Proj/big.txt", "Text file is too large to read safely (maximum 2 MB)"],
      ["/home/ann/Proj/sub", "The selected path is not a regular file"],
      ["/etc/passwd", 'Access denied: "/etc/passwd" is not in any granted folder. Ask for access to its folder first.'],
      ["Proj/notes.txt", "Absolute path required. Request folder access first, then use the full path."],
    ])("refuses %s", async (path, message) => {
      desk.file("/home/ann/Proj/big.txt", "", 0o100644, 3_000_000);
      await expect(runDesktopMethod("fs:read", { path })).rejects.toThrow(message);
      expect(useApprovalStore.getState().pending).toBeNull();
    });

    it("answers at most 13,000 characters and says when it cut", async () => {
      desk.file("/home/ann/Proj/long.txt", "é".repeat(20_000));
      const answer = (await runDesktopMethod("fs:read", { path: "/home/ann/Proj/long.txt" })) as { content: string; truncated: boolean };
      expect(answer.content).toHaveLength(13_000);
      expect(answer.truncated).toBe(true);
      await expect(runDesktopMethod("fs:read", { path: "/home/ann/Proj/notes.txt" })).resolves.toEqual({
        content: "hello",
        truncated: false,
      });
    });
  });

  describe("fs:openFile", () => {
    it("opens a document with its default application", async () => {
      await expect(runDesktopMethod("fs:openFile", { path: "/home/ann/Proj/notes.txt" })).resolves.toEqual({
        message: "Opened /home/ann/Proj/notes.txt",
      });
      expect(desk.opened).toEqual(["/home/ann/Proj/notes.txt"]);
    });

    it.each([
      ["/home/ann/Proj/run.sh", 0o100755],
      ["/home/ann/Proj/tool", 0o100700],
      ["/home/ann/Proj/app.desktop", 0o100644],
      ["/home/ann/Proj/App.DESKTOP", 0o100644],
    ])("refuses the program or desktop entry %s", async (path, mode) => {
      desk.file(path, "x", mode);
      await expect(runDesktopMethod("fs:openFile", { path })).rejects.toThrow("is a program or desktop entry and is not opened");
      expect(desk.opened).toEqual([]);
    });
  });

  it("fs:list marks folders with a slash", async () => {
    await expect(runDesktopMethod("fs:list", { path: "/home/ann/Proj" })).resolves.toEqual({ entries: ["notes.txt", "sub/"] });
  });

  it("fs:search walks ten levels below the root, never follows links, and lowercases the pattern", async () => {
    let deep = "/home/ann/Proj/sub";
    for (let level = 2; level <= 12; level += 1) {
      deep += `/d${level}`;
      desk.file(`${deep}/Match${level}.txt`, "");
    }
    desk.link("/home/ann/Proj/loop", "/home/ann/Proj");
    const answer = (await runDesktopMethod("fs:search", { path: "/home/ann/Proj", pattern: "MATCH" })) as { matches: string[] };
    // The root is depth 0, "sub" depth 1, "d10" depth 10 (read), "d11" depth 11 (not read).
    expect(answer.matches.map((m) => m.split("/").pop())).toEqual([
      "Match2.txt",
      "Match3.txt",
      "Match4.txt",
      "Match5.txt",
      "Match6.txt",
      "Match7.txt",
      "Match8.txt",
      "Match9.txt",
      "Match10.txt",
    ]);
  });

  it("fs:info answers size, kind and times as ISO texts or null", async () => {
    await expect(runDesktopMethod("fs:info", { path: "/home/ann/Proj/notes.txt" })).resolves.toEqual({
      size: 5,
      isDirectory: false,
      isFile: true,
      lastModified: "2026-01-02T03:04:05.006Z",
      lastAccessed: "2026-01-02T03:04:05.007Z",
      created: null,
    });
  });

  it.each([
    ["os:openApp", { name: "Text Editor" }, { message: "Opened Text Editor" }],
    ["os:openUrl", { url: "HTTPS://example.com" }, { message: "Opened HTTPS://example.com" }],
    ["fs:getPersistedFolders", {}, { folders: [] }],
  ])("%s with %j answers %j", async (method, payload, expected) => {
    await expect(runDesktopMethod(method, payload)).resolves.toEqual(expected);
  });

  it.each([
    ["os:openApp", { name: "../bin/sh" }, 'Invalid application name: "../bin/sh"'],
    ["os:openApp", { name: "Café" }, 'Invalid application name: "Café"'],
    ["os:openUrl", { url: "file:///etc/passwd" }, 'Only http/https URLs are allowed, got: "file:///etc/passwd"'],
    ["fs:search", { path: "/home/ann/Proj" }, 'Payload field "pattern" must be text'],
  ])("%s with %j is refused before anything runs", async (method, payload, message) => {
    await expect(runDesktopMethod(method, payload)).rejects.toThrow(message);
    expect(desk.calls.filter((c) => c.command !== "canonicalize_agent_path")).toEqual([]);
    expect(desk.openedUrls).toEqual([]);
  });

  it("os:typeText checks the length after the user approved", async () => {
    const run = runDesktopMethod("os:typeText", { text: "a".repeat(5_001) });
    await answerNext(true);
    await expect(run).rejects.toThrow("Text too long: 5001 chars (max 5000)");
    expect(desk.commandCalls("type_text")).toEqual([]);
  });

  it("fs:writePdf sends markdown when no format is given", async () => {
    const run = runDesktopMethod("fs:writePdf", { path: "/home/ann/Proj/a.pdf", content: "# Hi" });
    await answerNext(true);
    await expect(run).resolves.toEqual({ message: "PDF written: /home/ann/Proj/a.pdf" });
    expect(desk.commandCalls("write_pdf")[0].args).toEqual({ path: "/home/ann/Proj/a.pdf", content: "# Hi", format: "markdown" });
  });

  it("fs:writePdf hands a format that is not text to the command, which refuses it, instead of writing markdown", async () => {
    desk.commands.write_pdf = (args) => {
      if (typeof args.format !== "string") throw "invalid type: integer `42`, expected a string";
      return "written";
    };
    const run = runDesktopMethod("fs:writePdf", { path: "/home/ann/Proj/a.pdf", content: "# Hi", format: 42 });
    await answerNext(true);
    await expect(run).rejects.toBe("invalid type: integer `42`, expected a string");
    expect(desk.commandCalls("write_pdf")[0].args).toMatchObject({ format: 42 });
  });

  it("clipboard:read answers the first 13,000 characters without a flag", async () => {
    desk.clipboard = "c".repeat(14_000);
    const run = runDesktopMethod("clipboard:read", {});
    await answerNext(true);
    expect(await run).toEqual({ content: "c".repeat(13_000) });
  });

  it("os:info answers the system and its folders without trailing slashes", async () => {
    await expect(runDesktopMethod("os:info", {})).resolves.toEqual({
      type: "linux",
      version: "6.1.0",
      arch: "x86_64",
      paths: { home: "/home/ann", desktop: "/home/ann/Desktop", documents: "/home/ann/Documents", downloads: "/home/ann/Downloads" },
    });
  });

  describe("fs:grantAccess", () => {
    beforeEach(() => desk.dir("/home/ann/Music"));

    it("answers at once for a covered folder", async () => {
      await expect(runDesktopMethod("fs:grantAccess", { path: "/home/ann/Proj/./sub" })).resolves.toEqual({
        message: "Access already granted to /home/ann/Proj/sub",
        path: "/home/ann/Proj/sub",
      });
      expect(useApprovalStore.getState().pending).toBeNull();
    });

    it("restores a persisted folder without asking", async () => {
      desk.storeOf(AGENT_SETTINGS_FILE).set("grantedFolders:user_1", ["/home/ann/Music"]);
      await expect(runDesktopMethod("fs:grantAccess", { path: "/home/ann/Music" })).resolves.toEqual({
        message: "Access restored for /home/ann/Music",
        path: "/home/ann/Music",
      });
    });

    it("asks again for a stored folder that has since become a link, and grants nothing without a yes", async () => {
      desk.dir("/home/ann/Elsewhere");
      desk.link("/home/ann/Projects", "/home/ann/Elsewhere");
      desk.storeOf(AGENT_SETTINGS_FILE).set("grantedFolders:user_1", ["/home/ann/Projects"]);
      const run = runDesktopMethod("fs:grantAccess", { path: "/home/ann/Projects" });
      const asked = await answerNext(false);
      expect(asked.detail).toBe("Folder: /home/ann/Projects\nReason: not specified");
      await expect(run).rejects.toThrow("Action denied by user");
      expect(desk.commandCalls("grant_folder_access")).toEqual([]);
    });

    it("asks, grants and persists a new folder", async () => {
      const run = runDesktopMethod("fs:grantAccess", { path: "/home/ann/Music", reason: "play a song" });
      const asked = await answerNext(true);
      expect(asked).toMatchObject({ description: "Grant folder access", detail: "Folder: /home/ann/Music\nReason: play a song" });
      await expect(run).resolves.toEqual({ message: "Access granted to /home/ann/Music", path: "/home/ann/Music" });
      expect(desk.storeOf(AGENT_SETTINGS_FILE).get("grantedFolders:user_1")).toEqual(["/home/ann/Music"]);
    });

    it("denied, raises the refusal and grants nothing", async () => {
      const run = runDesktopMethod("fs:grantAccess", { path: "/home/ann/Music" });
      const asked = await answerNext(false);
      expect(asked.detail).toBe("Folder: /home/ann/Music\nReason: not specified");
      await expect(run).rejects.toThrow("Action denied by user");
      expect(desk.commandCalls("grant_folder_access")).toEqual([]);
    });

    // A folder the app would refuse anyway is refused before the user is asked.
    it.each([
      ["/home/ann/.ssh", 'Access denied: "/home/ann/.ssh" is a protected system path'],
      ["/etc/ssl", 'Access denied: "/etc/ssl" is a protected system path'],
      ["/home/ann/Music/../.ssh", 'Access denied: "/home/ann/.ssh" is a protected system path'],
      ["Music", "Absolute path required for folder access"],
      ["/home/ann/Nowhere", "No such"],
    ])("%s raises %s without asking and grants nothing", async (path, message) => {
      desk.dir("/home/ann/.ssh").dir("/etc/ssl");
      const shown: unknown[] = [];
      const unsubscribe = useApprovalStore.subscribe((state) => state.pending && shown.push(state.pending));
      await expect(runDesktopMethod("fs:grantAccess", { path })).rejects.toThrow(message);
      unsubscribe();
      expect(shown).toEqual([]);
      expect(desk.commandCalls("grant_folder_access")).toEqual([]);
    });

    it("without a signed-in user, refuses without asking", async () => {
      setAgentUser(null);
      await expect(runDesktopMethod("fs:grantAccess", { path: "/home/ann/Music" })).rejects.toThrow(
        "Sign in before granting folder access",
      );
      expect(useApprovalStore.getState().pending).toBeNull();
    });
  });
});

describe("pass-through methods", () => {
  it.each([
    ["browser:screenshot", {}, "browser_screenshot", { full: false }],
    ["browser:open", {}, "browser_open", {}],
    ["browser:snapshot", { opts: { interactive: true } }, "browser_snapshot", { opts: { interactive: true } }],
    [
      "browser:find",
      { locator: "role", value: "button", action: "click" },
      "browser_find",
      { locator: "role", value: "button", action: "click", text: null },
    ],
    ["browser:tab", { action: "list" }, "browser_tab", { action: "list", target: null }],
    ["computer:scroll", { delta_y: 3 }, "computer_scroll", { target: null, deltaY: 3, deltaX: null }],
    ["computer:snapshot", {}, "computer_snapshot", { pid: null, page: null }],
    ["computer:click", { target: "e1", button: null }, "computer_click", { target: "e1", button: null, ax: null }],
  ])("%s with %j sends %s %j", async (method, payload, command, args) => {
    await runDesktopMethod(method, payload);
    expect(desk.calls).toEqual([{ command, args }]);
  });

  it("answers a native failure text inside the failure form", async () => {
    await expect(runDesktopMethod("computer:type", { text: "hi" })).resolves.toEqual({
      success: false,
      error: "computer_type is not available in this build yet",
    });
  });

  it("a cancel denies every pending approval before it kills the helper", async () => {
    const write = runDesktopMethod("fs:write", { path: "/home/ann/Proj/out.txt", content: "x" });
    await vi.waitFor(() => expect(useApprovalStore.getState().pending).not.toBeNull(), { timeout: 10_000 });
    desk.commands.browser_cancel_active = () => ({ success: true, cancelled: false });
    await expect(runDesktopMethod("browser:cancel", {})).resolves.toEqual({ success: true, cancelled: false });
    await expect(write).rejects.toThrow("Action denied by user");
  });

  describe("browser:upload", () => {
    beforeEach(() => desk.file("/home/ann/Proj/cv.pdf", "pdf"));

    it("asks with the resolved paths and uploads after a yes", async () => {
      const run = runDesktopMethod("browser:upload", { target: "@e3", files: ["/home/ann/Proj/sub/../cv.pdf"] });
      const asked = await answerNext(true);
      expect(asked).toMatchObject({ method: "browser:confirm", description: "Upload local files", detail: "/home/ann/Proj/cv.pdf" });
      await run;
      expect(desk.commandCalls("browser_upload")[0].args).toEqual({ target: "@e3", files: ["/home/ann/Proj/cv.pdf"] });
    });

    it("answers the refusal of a file outside the grants without asking", async () => {
      await expect(runDesktopMethod("browser:upload", { target: "@e3", files: ["/etc/passwd"] })).resolves.toEqual({
        success: false,
        error: 'Access denied: "/etc/passwd" is not in any granted folder. Ask for access to its folder first.',
      });
      expect(useApprovalStore.getState().pending).toBeNull();
    });

    it("answers the user's no", async () => {
      const run = runDesktopMethod("browser:upload", { target: "@e3", files: ["/home/ann/Proj/cv.pdf"] });
      await answerNext(false);
      await expect(run).resolves.toEqual({ success: false, error: "User denied the upload." });
      expect(desk.commandCalls("browser_upload")).toEqual([]);
    });
  });
});

describe("prompts", () => {
  it.each([
    ["browser:confirm", { action: "Pay 10 EUR" }, "Browser action", "Pay 10 EUR", 30_000],
    ["browser:confirm", { action: "" }, "Browser action", "Perform a sensitive browser action", 30_000],
    ["computer:confirm", {}, "Computer Control", "Perform a sensitive action", 30_000],
    ["agent:confirm", { kind: "  gmail ", action: "Send mail" }, "Review action", "gmail: Send mail", 30_000],
    ["agent:confirm", { kind: "  " }, "Review action", "Perform a sensitive action", 30_000],
    [
      "browser:ask_user",
      { reason: "Solve the captcha" },
      "Browser needs your help",
      "Solve the captcha\n\nClick Continue once you've handled it in the browser window.",
      300_000,
    ],
    [
      "computer:ask_user",
      { reason: 0 },
      "Computer control needs your help",
      "The computer sub-agent needs your help.\n\nClick Continue once you've handled it.",
      300_000,
    ],
  ])("%s with %j asks %s / %j", async (method, payload, description, detail, timeoutMs) => {
    const run = runDesktopMethod(method, payload);
    expect(await answerNext(true)).toMatchObject({ method, description, detail, timeoutMs });
    await expect(run).resolves.toEqual(
      method.endsWith("ask_user") ? { success: true, user_continued: true } : { success: true, approved: true },
    );
  });

  it.each([
    ["browser:confirm", { success: false, error: "User denied this action — do not retry it." }],
    ["computer:ask_user", { success: false, error: "User cancelled — abort the task." }],
  ])("%s answers its refusal on a no", async (method, refusal) => {
    const run = runDesktopMethod(method, {});
    await answerNext(false);
    await expect(run).resolves.toEqual(refusal);
  });
});

describe("progress reports", () => {
  it("publish the event with the fields cut to their limits", async () => {
    const events: AgentProgressEvent[] = [];
    const listener = (e: Event) => events.push((e as CustomEvent<AgentProgressEvent>).detail);
    window.addEventListener(AGENT_PROGRESS_EVENT, listener);
    await expect(
      runDesktopMethod("browser:progress", { stage: "s".repeat(200), detail: "d".repeat(400), conversation_id: "c1", run_id: 7 }),
    ).resolves.toEqual({ success: true });
    await runDesktopMethod("computer:progress", {});
    window.removeEventListener(AGENT_PROGRESS_EVENT, listener);
    expect(events).toEqual([
      { kind: "browser", stage: "s".repeat(80), detail: "d".repeat(300), conversationId: "c1" },
      { kind: "computer", stage: "working", detail: "" },
    ]);
  });

  it("answer success and publish nothing for a payload that is not JSON", async () => {
    const listener = vi.fn();
    window.addEventListener(AGENT_PROGRESS_EVENT, listener);
    const table = createDesktopMethodTable();
    await expect(table["browser:progress"]({ requestId: "r", callerIdentity: "a", payload: "{", responseTimeout: 1 })).resolves.toBe(
      '{"success":true}',
    );
    window.removeEventListener(AGENT_PROGRESS_EVENT, listener);
    expect(listener).not.toHaveBeenCalled();
  });
});
