import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ShellEvent, ShellEventDispatcher } from "../core";
import { emit, emitTo, listen, once } from "../event";
import { invoke, invokeAhead } from "../invoke";
import { type DragDropEvent, getCurrentWindow } from "../window";

type Call = { url: string; body: unknown };

// A fake IPC scheme: answers each call with the function's result, records what was sent.
function fakeShell(answer: (command: string, args: any) => { status: number; value: unknown }) {
  const calls: Call[] = [];
  vi.stubGlobal(
    "fetch",
    vi.fn(async (url: string, init: RequestInit) => {
      const command = decodeURIComponent(url.slice("ipc://localhost/".length));
      const args = typeof init.body === "string" ? JSON.parse(init.body) : init.body;
      calls.push({ url, body: args });
      const { status, value } = answer(command, args);
      return new Response(JSON.stringify(value), { status });
    }),
  );
  return calls;
}

// The dispatcher that the shell's init script installs.
function installDispatcher() {
  const handlers = new Map<number, { event: string; handler: (e: ShellEvent<unknown>) => void }>();
  const dispatcher: ShellEventDispatcher = {
    register: (id, event, handler) => void handlers.set(id, { event, handler }),
    unregister: (id) => void handlers.delete(id),
  };
  Object.defineProperty(window, "__ULMIO_SHELL_EVENTS__", { value: dispatcher, configurable: true });
  const deliver = (event: string, payload: unknown) => handlers.forEach((h, id) => h.event === event && h.handler({ event, id, payload }));
  return { handlers, deliver };
}

afterEach(() => {
  vi.unstubAllGlobals();
  delete (window as any).__ULMIO_SHELL_EVENTS__;
  delete (window as any).__ULMIO_SHELL_WINDOW__;
});

describe("invokeAhead", () => {
  it("rides on every call made until its own answer arrives, failed or not, and only then", async () => {
    const sent: { command: string; ahead: unknown }[] = [];
    const answers = new Map<string, (response: Response) => void>();
    vi.stubGlobal(
      "fetch",
      vi.fn((url: string) => {
        const { pathname, searchParams } = new URL(url.replace("ipc://localhost/", "http://ipc/"));
        const command = decodeURIComponent(pathname.slice(1));
        const ahead = searchParams.get("ahead");
        sent.push({ command, ahead: ahead === null ? null : JSON.parse(ahead) });
        if (command === "mark" || command === "other") return new Promise((resolve) => answers.set(command, resolve));
        return Promise.resolve(new Response("null"));
      }),
    );
    const marked = invokeAhead("mark", { id: "r1" });
    const other = invokeAhead("other", { n: 1 });
    await invoke("plugin:fs|stat", { path: "/a" });
    answers.get("other")!(new Response(JSON.stringify("refused"), { status: 400 }));
    await expect(other).rejects.toBe("refused");
    await invoke("write", {});
    answers.get("mark")!(new Response("null"));
    await marked;
    await invoke("after", {});
    expect(sent).toEqual([
      { command: "mark", ahead: null },
      { command: "other", ahead: [["mark", { id: "r1" }]] },
      {
        command: "plugin:fs|stat",
        ahead: [
          ["mark", { id: "r1" }],
          ["other", { n: 1 }],
        ],
      },
      { command: "write", ahead: [["mark", { id: "r1" }]] },
      { command: "after", ahead: null },
    ]);
  });
});

describe("invoke", () => {
  it("posts the arguments to the percent-encoded command and resolves with the result", async () => {
    const calls = fakeShell(() => ({ status: 200, value: { path: "/home/me" } }));
    await expect(invoke("plugin:fs|stat", { path: "/home/me" })).resolves.toEqual({ path: "/home/me" });
    expect(calls).toEqual([{ url: "ipc://localhost/plugin%3Afs%7Cstat", body: { path: "/home/me" } }]);
  });

  it("rejects with the command's error text exactly", async () => {
    const error =
      "invalid args `allowMissingLeaf` for command `canonicalize_agent_path`: command canonicalize_agent_path missing required key allowMissingLeaf";
    fakeShell(() => ({ status: 400, value: error }));
    await expect(invoke("canonicalize_agent_path", { path: "/x" })).rejects.toBe(error);
  });

  it("rejects with a readable text when the transport fails", async () => {
    vi.stubGlobal(
      "fetch",
      vi.fn(async () => Promise.reject(new TypeError("Load failed"))),
    );
    await expect(invoke("open_app", { name: "x" })).rejects.toBe("IPC call open_app failed: Load failed");
  });

  it("sends an empty object when a command takes no arguments", async () => {
    const calls = fakeShell(() => ({ status: 200, value: null }));
    await expect(invoke("close_companion")).resolves.toBeNull();
    expect(calls[0].body).toEqual({});
  });
});

describe("events", () => {
  beforeEach(() => installDispatcher());

  describe("given a listener", () => {
    it("receives its events until it stops listening", async () => {
      const calls = fakeShell((command, args) => ({ status: 200, value: command.endsWith("listen") ? args.handler : null }));
      const { deliver } = installDispatcher();
      const got: unknown[] = [];
      const unlisten = await listen<{ n: number }>("companion://closed", (e) => got.push(e.payload));
      deliver("companion://closed", { n: 1 });
      deliver("other", { n: 2 });
      unlisten();
      unlisten();
      deliver("companion://closed", { n: 3 });
      expect(got).toEqual([{ n: 1 }]);
      expect(calls.map((c) => decodeURIComponent(c.url))).toEqual([
        "ipc://localhost/plugin:event|listen",
        "ipc://localhost/plugin:event|unlisten",
      ]);
      expect(calls[1].body).toEqual({ event: "companion://closed", eventId: (calls[0].body as any).handler });
    });

    it("hears a once-listener a single time", async () => {
      fakeShell((command, args) => ({ status: 200, value: command.endsWith("listen") ? args.handler : null }));
      const { deliver } = installDispatcher();
      const got: unknown[] = [];
      await once("ping", (e) => got.push(e.payload));
      deliver("ping", 1);
      deliver("ping", 2);
      expect(got).toEqual([1]);
    });
  });

  describe("when the shell refuses to listen", () => {
    it("rejects with the refusal and leaves no handler behind", async () => {
      fakeShell(() => ({ status: 400, value: "Command plugin:event|listen not allowed by ACL" }));
      const { handlers } = installDispatcher();
      await expect(listen("x", () => {})).rejects.toBe("Command plugin:event|listen not allowed by ACL");
      expect(handlers.size).toBe(0);
    });
  });

  it("emits to every window or to one target", async () => {
    const calls = fakeShell(() => ({ status: 200, value: null }));
    await emit("plugin-clerk-auth-cb", { source: "main" });
    await emitTo("main", "companion://closed");
    expect(calls.map((c) => [decodeURIComponent(c.url.slice(16)), c.body])).toEqual([
      ["plugin:event|emit", { event: "plugin-clerk-auth-cb", payload: { source: "main" } }],
      ["plugin:event|emit_to", { target: "main", event: "companion://closed", payload: null }],
    ]);
  });

  it("fails clearly outside the desktop shell", async () => {
    delete (window as any).__ULMIO_SHELL_EVENTS__;
    await expect(listen("x", () => {})).rejects.toMatch(/event dispatcher is not available/);
  });
});

describe("getCurrentWindow", () => {
  it("knows its label and calls the window commands", async () => {
    Object.defineProperty(window, "__ULMIO_SHELL_WINDOW__", { value: { label: "companion" }, configurable: true });
    const calls = fakeShell(() => ({ status: 200, value: null }));
    const win = getCurrentWindow();
    expect(win.label).toBe("companion");
    await win.startDragging();
    expect(calls[0].url).toBe("ipc://localhost/plugin%3Awindow%7Cstart_dragging");
  });

  describe("given a file-drag listener", () => {
    it("hears enter, over, drop and leave as one typed stream until it stops", async () => {
      const calls = fakeShell((command, args) => ({ status: 200, value: command.endsWith("listen") ? args.handler : null }));
      const { handlers, deliver } = installDispatcher();
      const got: DragDropEvent[] = [];
      const stop = await getCurrentWindow().onDragDropEvent((e) => got.push(e));
      deliver("shell://drag-enter", { position: { x: 3, y: 4 } });
      deliver("shell://drag-over", { position: { x: 5, y: 6 } });
      deliver("shell://drag-drop", { paths: ["/a b.txt", 7, "/c"], refused: ["/caf\uFFFD.txt"], position: { x: 5, y: 6 } });
      deliver("shell://drag-leave", null);
      deliver("shell://drag-over", null);
      expect(got).toEqual([
        { type: "enter", position: { x: 3, y: 4 } },
        { type: "over", position: { x: 5, y: 6 } },
        { type: "drop", paths: ["/a b.txt", "/c"], refused: ["/caf\uFFFD.txt"], position: { x: 5, y: 6 } },
        { type: "leave" },
        { type: "over", position: { x: 0, y: 0 } },
      ]);
      stop();
      expect(handlers.size).toBe(0);
      expect(calls.filter((c) => c.url.endsWith("unlisten"))).toHaveLength(4);
    });

    it("rejects and leaves no listener behind when the shell refuses one of the events", async () => {
      fakeShell((command, args) =>
        args.event === "shell://drag-drop"
          ? { status: 400, value: "Command plugin:event|listen not allowed by ACL" }
          : { status: 200, value: command.endsWith("listen") ? args.handler : null },
      );
      const { handlers } = installDispatcher();
      await expect(getCurrentWindow().onDragDropEvent(() => {})).rejects.toMatch(/not allowed/);
      expect(handlers.size).toBe(0);
    });
  });
});
