import { beforeEach, describe, expect, it, vi } from "vitest";
import { conversationTitleFromText, createConversationStore, mergeToolActivity, type ChatClient } from "../conversation-store";
import type { ChatMessage, ChatStreamEvent, Conversation } from "../types";

type Emit = (event: ChatStreamEvent) => void;

/** A stream the test drives: it emits events and then ends, fails or is aborted. */
function controlledStream() {
  let emit: Emit = () => {};
  let finish: () => void = () => {};
  let failWith: (error: unknown) => void = () => {};
  const started = vi.fn();
  const streamChatReply: ChatClient["streamChatReply"] = (_id, request, onEvent, signal) =>
    new Promise<void>((resolve, reject) => {
      started(request);
      emit = onEvent;
      finish = resolve;
      failWith = reject;
      signal?.addEventListener("abort", () => reject(new DOMException("aborted", "AbortError")));
    });
  return {
    streamChatReply,
    started,
    emit: (event: ChatStreamEvent) => emit(event),
    end: () => finish(),
    fail: (error: unknown) => failWith(error),
  };
}

function conversation(id: string, updatedAt: string, extra: Partial<Conversation> = {}): Conversation {
  return { id, title: id, createdAt: updatedAt, updatedAt, ...extra };
}

function setup(overrides: Partial<ChatClient> = {}, active: string | null = null) {
  const stream = controlledStream();
  let created = 0;
  const client: ChatClient = {
    fetchConversations: vi.fn(async () => []),
    fetchProjects: vi.fn(async () => []),
    fetchMessages: vi.fn(async () => []),
    postConversation: vi.fn(async (title?: string) =>
      conversation(`c${++created}`, new Date().toISOString(), { title: title ?? "New conversation" }),
    ),
    patchConversationTitle: vi.fn(),
    patchConversationProject: vi.fn(),
    removeConversation: vi.fn(async () => {}),
    postProject: vi.fn(),
    patchProjectName: vi.fn(),
    removeProject: vi.fn(async () => {}),
    streamChatReply: stream.streamChatReply,
    ...overrides,
  };
  const onChange = vi.fn();
  const store = createConversationStore(
    () => ({
      model: "auto",
      reasoning: "medium",
      language: "en",
      answerStyle: "balanced",
      onActiveConversationIdChange: onChange,
      onNotice: (notice) => toasts.push([notice.kind, notice.detail ?? `text:${notice.key}`]),
    }),
    active,
    client,
  );
  const messages = () => {
    const id = store.getState().activeConversationId;
    return id === null ? [] : (store.getState().messagesByConversation[id] ?? []);
  };
  return { store, client, stream, onChange, messages };
}

const toasts: Array<[string, string]> = [];
beforeEach(() => {
  toasts.length = 0;
});

/** Waits for a condition that follows from promises settling; generous for a busy machine. */
const eventually = (check: () => void) => vi.waitFor(check, { timeout: 20_000, interval: 5 });

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("conversation titles", () => {
  it.each([
    ["  Plan   my\n\tday  ", "Plan my day"],
    ["x".repeat(52), "x".repeat(52)],
    ["x".repeat(60), `${"x".repeat(51)}…`],
    [`${"a".repeat(49)} b😀😀😀😀`, `${"a".repeat(49)} b…`],
    ["😀".repeat(60), `${"😀".repeat(51)}…`],
  ])("%j becomes %j", (text, title) => {
    expect(conversationTitleFromText(text)).toBe(title);
  });
});

describe("mergeToolActivity", () => {
  it("appends new tools and keeps known fields the update lacks", () => {
    const first = mergeToolActivity([], { id: "t", name: "n", status: "running", title: "T", input: { a: 1 } });
    const merged = mergeToolActivity(first, { id: "t", name: "n", status: "complete", output: "ok" });
    expect(merged).toEqual([{ id: "t", name: "n", status: "complete", title: "T", input: { a: 1 }, output: "ok" }]);
  });
});

describe("sending", () => {
  describe("given no active conversation", () => {
    it("creates one, shows the user message and a placeholder, and streams into it", async () => {
      const { store, stream, onChange, messages, client } = setup();
      const onStarted = vi.fn();
      const sending = store.getState().sendMessage("  Hello there  ", { clientMessageId: "u1", onStarted });
      await eventually(() => expect(onStarted).toHaveBeenCalled());

      expect(client.postConversation).toHaveBeenCalledWith("Hello there", undefined);
      expect(onChange).toHaveBeenCalledWith("c1");
      expect(messages().map((m) => [m.id, m.role, m.status])).toEqual([
        ["u1", "user", "complete"],
        [expect.stringMatching(/^assistant-/), "assistant", "pending"],
      ]);
      expect(store.getState().streamingIds).toEqual({ c1: true });
      expect(stream.started).toHaveBeenCalledWith(
        expect.objectContaining({
          content: "Hello there",
          clientMessageId: "u1",
          model: "auto",
          reasoning: "medium",
          language: "en",
          answerStyle: "balanced",
        }),
      );

      stream.emit({ type: "start", runId: "r1", messageId: "srv" });
      stream.emit({ type: "model", model: "gpt-5.6-brond", label: "Pro" });
      stream.emit({ type: "text_delta", delta: "Hi" });
      stream.emit({ type: "reasoning_delta", delta: "hmm" });
      expect(messages()[1]).toMatchObject({
        status: "streaming",
        content: "Hi",
        reasoning: "hmm",
        runId: "r1",
        serverId: "srv",
        model: "Pro",
      });

      stream.emit({
        type: "finish",
        title: "Greeting",
        message: {
          id: "final",
          conversationId: "",
          role: "assistant",
          content: "",
          attachments: [],
          tools: [],
          status: "complete",
          createdAt: "2024-01-01T00:00:00Z",
          model: "Other",
        },
      });
      expect(store.getState().conversations[0].title).toBe("Greeting");
      stream.end();
      await sending;
      expect(messages()[1]).toMatchObject({ status: "complete", content: "Hi", serverId: "final", model: "Pro", conversationId: "c1" });
      expect(store.getState().streamingIds).toEqual({});
      expect(client.fetchConversations).toHaveBeenCalled();
    });

    it("creates exactly one conversation for two quick sends and drops the second", async () => {
      const { store, client, stream, messages } = setup();
      const first = store.getState().sendMessage("one");
      const second = store.getState().sendMessage("two");
      await second;
      expect(client.postConversation).toHaveBeenCalledTimes(1);
      expect(stream.started).toHaveBeenCalledTimes(1);
      expect(
        messages()
          .filter((m) => m.role === "user")
          .map((m) => m.content),
      ).toEqual(["one"]);
      stream.end();
      await first;
    });

    it("keeps nothing and raises the start failure when no conversation can be made", async () => {
      const { store, messages } = setup({ postConversation: vi.fn(async () => Promise.reject(new Error(""))) });
      const onStarted = vi.fn();
      await store.getState().sendMessage("hello", { onStarted });
      expect(onStarted).not.toHaveBeenCalled();
      expect(messages()).toEqual([]);
      expect(toasts).toEqual([["error", "text:chat.startFailed"]]);
    });
  });

  describe("when the reply ends", () => {
    it.each<[string, ChatStreamEvent[], object]>([
      ["without any event", [], { status: "error", error: "The response ended before any content arrived." }],
      [
        "cut after some text: interrupted, the text kept",
        [{ type: "text_delta", delta: "Your message has" }],
        { status: "error", error: "The connection closed early.", content: "Your message has" },
      ],
      [
        "cut while a tool ran: interrupted, the tool stopped",
        [{ type: "tool_call", tool: { id: "t", name: "n", status: "running" } }],
        { status: "error", error: "The connection closed early.", tools: [expect.objectContaining({ id: "t", status: "stopped" })] },
      ],
      ["with a finish event", [{ type: "text_delta", delta: "Hi" }, { type: "finish" }], { status: "complete", content: "Hi" }],
      [
        "with an error event",
        [
          { type: "text_delta", delta: "par" },
          { type: "error", message: "quota" },
        ],
        { status: "error", error: "quota", content: "par" },
      ],
    ])("%s", async (_, events, expected) => {
      const { store, stream, messages } = setup();
      const sending = store.getState().sendMessage("hi");
      await eventually(() => expect(stream.started).toHaveBeenCalled());
      events.forEach(stream.emit);
      stream.end();
      await sending;
      expect(messages()[1]).toMatchObject(expected);
    });
  });

  describe("when the stream breaks", () => {
    it("keeps what arrived, shows the error, and a retry sends the user message again", async () => {
      const { store, stream, messages } = setup();
      const sending = store.getState().sendMessage("question", { attachments: [{ name: "a", path: "/h/a" }] });
      await eventually(() => expect(stream.started).toHaveBeenCalled());
      stream.emit({ type: "text_delta", delta: "half an ans" });
      stream.fail(new TypeError("network error"));
      await sending;
      const failed = messages()[1];
      expect(failed).toMatchObject({ status: "error", error: "network error", content: "half an ans" });

      const retry = store.getState().retryMessage(failed.id);
      await eventually(() => expect(stream.started).toHaveBeenCalledTimes(2));
      expect(stream.started).toHaveBeenLastCalledWith(
        expect.objectContaining({ content: "question", attachments: [{ name: "a", path: "/h/a" }] }),
      );
      expect(messages().map((m) => m.role)).toEqual(["user", "assistant", "user", "assistant"]);
      stream.end();
      await retry;
    });
  });

  describe("when the user stops the reply", () => {
    it("marks the reply and its running desktop activity stopped", async () => {
      const { store, stream, messages } = setup();
      const sending = store.getState().sendMessage("go");
      await eventually(() => expect(stream.started).toHaveBeenCalled());
      stream.emit({ type: "start", runId: "r1" });
      window.dispatchEvent(new Event("noise"));
      store.getState().applyAgentProgress({ kind: "browser", stage: "navigating", detail: { url: "https://a" }, runId: "r1" });
      store.getState().applyAgentProgress({ kind: "browser", stage: "clicking", runId: "other-run" });
      expect(messages()[1].tools).toEqual([
        { id: "desktop:browser", name: "browser", status: "running", stage: "navigating", detail: '{"url":"https://a"}' },
      ]);
      store.getState().stopActiveResponse();
      await sending;
      expect(messages()[1]).toMatchObject({
        status: "stopped",
        tools: [
          { id: "desktop:browser", status: "stopped", detail: "Stopped; an action already in progress may finish its current step." },
        ],
      });
      expect(toasts).toEqual([]);
    });
  });

  it("folds progress stages into one activity per kind", async () => {
    const { store, stream, messages } = setup();
    const sending = store.getState().sendMessage("go");
    await eventually(() => expect(stream.started).toHaveBeenCalled());
    store.getState().applyAgentProgress({ kind: "computer", stage: "typing" });
    store.getState().applyAgentProgress({ kind: "computer", stage: "Finished" });
    store.getState().applyAgentProgress({ kind: "computer" });
    expect(messages()[1].tools).toEqual([{ id: "desktop:computer", name: "computer", status: "complete", stage: "Finished" }]);
    stream.end();
    await sending;
    store.getState().applyAgentProgress({ kind: "computer", stage: "late" });
    expect(messages()[1].tools).toHaveLength(1);
    expect(messages()[1].tools[0].stage).toBe("Finished");
  });
});

describe("changing conversations", () => {
  it("restores the title and shows the service's message when a rename is refused", async () => {
    const { store, client } = setup({
      fetchConversations: vi.fn(async () => [conversation("a", "2024-01-01T00:00:00Z", { title: "Old" })]),
      patchConversationTitle: vi.fn(async () => Promise.reject(new Error("Title too long"))),
    });
    await store.getState().loadList(true);
    const renaming = store.getState().renameConversation("a", " New ");
    expect(store.getState().conversations[0].title).toBe("New");
    await renaming;
    expect(store.getState().conversations[0].title).toBe("Old");
    expect(toasts).toEqual([["error", "Title too long"]]);
    await store.getState().renameConversation("a", "   ");
    expect(client.patchConversationTitle).toHaveBeenCalledTimes(1);
  });

  it("moves a conversation out of its project and back on failure", async () => {
    const { store } = setup({
      fetchConversations: vi.fn(async () => [conversation("a", "2024-01-01T00:00:00Z", { projectId: "p" })]),
      patchConversationProject: vi.fn(async () => Promise.reject("")),
    });
    await store.getState().loadList(true);
    const moving = store.getState().moveConversation("a", null);
    expect(store.getState().conversations[0].projectId).toBeUndefined();
    await moving;
    expect(store.getState().conversations[0].projectId).toBe("p");
    expect(toasts).toEqual([["error", "text:chat.moveFailed"]]);
  });

  it("selects the newest remaining conversation after deleting the active one", async () => {
    const { store, onChange } = setup(
      {
        fetchConversations: vi.fn(async () => [
          conversation("old", "2024-01-01T00:00:00Z"),
          conversation("active", "2024-03-01T00:00:00Z"),
          conversation("new", "2024-02-01T00:00:00Z"),
        ]),
      },
      "active",
    );
    await store.getState().loadList(true);
    expect(store.getState().conversations.map((c) => c.id)).toEqual(["active", "new", "old"]);
    await store.getState().deleteConversation("active");
    expect(store.getState().activeConversationId).toBe("new");
    expect(onChange).toHaveBeenLastCalledWith("new");
    expect(toasts).toEqual([["success", "text:chat.conversationDeleted"]]);
  });

  it("changes nothing when the service refuses a delete", async () => {
    const { store } = setup(
      {
        fetchConversations: vi.fn(async () => [conversation("a", "2024-01-01T00:00:00Z")]),
        removeConversation: vi.fn(async () => Promise.reject(new Error("Forbidden"))),
      },
      "a",
    );
    await store.getState().loadList(true);
    await store.getState().deleteConversation("a");
    expect(store.getState().conversations).toHaveLength(1);
    expect(store.getState().activeConversationId).toBe("a");
    expect(toasts).toEqual([["error", "Forbidden"]]);
  });

  it("keeps the conversations of a deleted project in Recents", async () => {
    const { store } = setup({
      fetchConversations: vi.fn(async () => [conversation("a", "2024-01-01T00:00:00Z", { projectId: "p" })]),
      fetchProjects: vi.fn(async () => [{ id: "p", name: "P", createdAt: "", updatedAt: "" }]),
    });
    await Promise.all([store.getState().loadList(true), store.getState().loadProjects()]);
    store.getState().setDraftProjectId("p");
    await store.getState().deleteProject("p");
    expect(store.getState().projects).toEqual([]);
    expect(store.getState().conversations[0].projectId).toBeUndefined();
    expect(store.getState().draftProjectId).toBeNull();
  });
});

describe("loading", () => {
  it("keeps only the newest list answer", async () => {
    const answers: Array<(list: Conversation[]) => void> = [];
    const { store } = setup({
      fetchConversations: vi.fn(() => new Promise<Conversation[]>((resolve) => answers.push(resolve))),
    });
    const first = store.getState().loadList(true);
    const second = store.getState().loadList(true);
    answers[1]([conversation("new", "2024-01-01T00:00:00Z")]);
    answers[0]([conversation("stale", "2024-01-01T00:00:00Z")]);
    await Promise.all([first, second]);
    expect(store.getState().conversations.map((c) => c.id)).toEqual(["new"]);
    expect(store.getState().isListLoading).toBe(false);
  });

  it("shows a list failure as its message, not a toast", async () => {
    const { store } = setup({ fetchConversations: vi.fn(async () => Promise.reject(new Error("Request failed (500)"))) });
    await store.getState().loadList(true);
    expect(store.getState().listError).toEqual({ key: "chat.loadConversationsFailed", detail: "Request failed (500)" });
    expect(toasts).toEqual([]);
  });

  it("loads a conversation's messages once when it becomes active", async () => {
    const { store, client } = setup();
    store.getState().setActiveConversationId("a");
    await flush();
    store.getState().setActiveConversationId(null);
    store.getState().setActiveConversationId("a");
    await flush();
    expect(client.fetchMessages).toHaveBeenCalledTimes(1);
  });

  it("fetches a selected conversation's messages once when the shell echoes the selection back", async () => {
    let release!: () => void;
    const fetchMessages = vi.fn(() => new Promise<ChatMessage[]>((resolve) => (release = () => resolve([]))));
    const { store, client } = setup({ fetchMessages });
    store.getState().setActiveConversationId("a");
    store.getState().adoptActiveConversationId("a");
    release();
    await flush();
    expect(client.fetchMessages).toHaveBeenCalledTimes(1);
    expect((fetchMessages.mock.calls[0] as unknown as [string, AbortSignal])[1].aborted).toBe(false);
  });

  it("merges a stored voice message into the list by its server id", async () => {
    const { store, stream, messages } = setup();
    const sending = store.getState().sendMessage("hi");
    await eventually(() => expect(stream.started).toHaveBeenCalled());
    stream.emit({ type: "start", messageId: "srv-1" });
    stream.emit({ type: "text_delta", delta: "x" });
    stream.end();
    await sending;
    store.getState().applyConversationUpdated({ conversationId: "c1", message: { id: "srv-1", content: "stored" } });
    store.getState().applyConversationUpdated({ conversationId: "c1", message: { id: "v2", role: "user", content: "spoken" } });
    expect(messages().map((m) => m.content)).toEqual(["hi", "stored", "spoken"]);
  });
});
