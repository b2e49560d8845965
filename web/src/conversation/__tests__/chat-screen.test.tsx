import { act, configure, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { I18nProvider } from "@/shell/i18n";
import { ChatScreen } from "../chat-screen";
import type { ChatClient } from "../conversation-store";
import { configureChatPorts, type FileDropEvent, resetChatPorts } from "../ports";
import type { ChatSendRequest, ChatStreamEvent, Conversation } from "../types";

// Menus, dialogs and typing take their time on a busy machine; no step here waits on the clock.
const UI_TEST_TIMEOUT = 60_000;
configure({ asyncUtilTimeout: 20_000 });

function fakeClient() {
  const conversations: Conversation[] = [];
  const sent: ChatSendRequest[] = [];
  let release: (() => void) | null = null;
  const client: ChatClient = {
    fetchConversations: vi.fn(async () => [...conversations]),
    fetchProjects: vi.fn(async () => []),
    fetchMessages: vi.fn(async () => []),
    postConversation: vi.fn(async (title?: string) => {
      const now = new Date().toISOString();
      const conversation = { id: `c${conversations.length + 1}`, title: title ?? "New conversation", createdAt: now, updatedAt: now };
      conversations.push(conversation);
      return conversation;
    }),
    patchConversationTitle: vi.fn(),
    patchConversationProject: vi.fn(),
    removeConversation: vi.fn(),
    postProject: vi.fn(),
    patchProjectName: vi.fn(),
    removeProject: vi.fn(),
    streamChatReply: vi.fn(async (_id: string, request: ChatSendRequest, onEvent: (e: ChatStreamEvent) => void) => {
      sent.push(request);
      onEvent({ type: "start", runId: "r" });
      onEvent({ type: "text_delta", delta: "You said: " });
      await new Promise<void>((resolve) => (release = resolve));
      onEvent({ type: "text_delta", delta: `**${request.content}**` });
      const stored = conversations.find((c) => c.id === _id);
      if (stored) stored.title = "Echo";
      onEvent({ type: "finish", title: "Echo" });
    }),
  };
  return { client, sent, finishReply: () => release?.() };
}

const toasts: Array<[string, string]> = [];
beforeEach(() => {
  toasts.length = 0;
  localStorage.clear();
  window.history.replaceState(null, "", "/agent");
  configureChatPorts({ toast: (kind, message) => toasts.push([kind, message]) });
});
afterEach(() => resetChatPorts());

function renderScreen(client: ChatClient, props: { isVoiceActive?: boolean; isActiveRoute?: boolean } = {}) {
  return render(
    <I18nProvider>
      <ChatScreen client={client} {...props} />
    </I18nProvider>,
  );
}

// Stands in for the shell's file-drag events of the window.
function fakeDropSource() {
  let handler: ((event: FileDropEvent) => void) | null = null;
  const source = {
    subscriptions: 0,
    get listening() {
      return handler !== null;
    },
    subscribe: vi.fn(async (next: (event: FileDropEvent) => void) => {
      handler = next;
      source.subscriptions++;
      return () => {
        if (handler === next) handler = null;
      };
    }),
    send: (event: FileDropEvent) =>
      act(() => {
        if (!handler) throw new Error("nobody listens to file drops");
        handler(event);
      }),
  };
  return source;
}

describe("ChatScreen", () => {
  describe("given a new chat", () => {
    it(
      "sends on Enter, clears the composer and streams the reply in",
      async () => {
        const user = userEvent.setup();
        const { client, sent, finishReply } = fakeClient();
        renderScreen(client);
        const input = screen.getByRole("textbox", { name: "Message Ulmio" });
        await user.type(input, "Hello world{Enter}");

        const log = await screen.findByRole("log");
        await within(log).findByText("Hello world");
        expect(input).toHaveValue("");
        expect(await within(log).findByText(/You said:/)).toBeInTheDocument();
        expect(screen.getByRole("button", { name: "Stop response" })).toBeInTheDocument();

        await act(async () => finishReply());
        await waitFor(() => expect(log.querySelector("strong")).toHaveTextContent("Hello world"));
        await waitFor(() => expect(screen.getByRole("heading", { level: 1 })).toHaveTextContent("Echo"));
        expect(sent[0]).toMatchObject({ content: "Hello world", model: "auto", reasoning: "medium", attachments: [] });
      },
      UI_TEST_TIMEOUT,
    );

    it(
      "does not send on Enter during an input-method composition, and Shift+Enter adds a line",
      async () => {
        const user = userEvent.setup();
        const { client } = fakeClient();
        renderScreen(client);
        const input = screen.getByRole("textbox", { name: "Message Ulmio" });
        await user.type(input, "日本");
        input.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true, isComposing: true }));
        await user.type(input, "{Shift>}{Enter}{/Shift}x");
        expect(input).toHaveValue("日本\nx");
        expect(client.streamChatReply).not.toHaveBeenCalled();
      },
      UI_TEST_TIMEOUT,
    );
  });

  describe("given a service that fails", () => {
    it.each([
      ["without words of its own, in the screen's words", new Error(""), "Could not load conversations."],
      ["with words of its own, in those", new Error("Request failed (500)"), "Request failed (500)"],
    ])(
      "shows a list failure %s",
      async (_situation, failure, shown) => {
        const { client } = fakeClient();
        client.fetchConversations = vi.fn(async () => Promise.reject(failure));
        renderScreen(client);
        expect(await screen.findByText(shown)).toBeInTheDocument();
        expect(toasts).toEqual([]);
      },
      UI_TEST_TIMEOUT,
    );

    it(
      "toasts a refused start in the screen's words",
      async () => {
        const user = userEvent.setup();
        const { client } = fakeClient();
        client.postConversation = vi.fn(async () => Promise.reject(new Error("")));
        renderScreen(client);
        await user.type(screen.getByRole("textbox", { name: "Message Ulmio" }), "Hello{Enter}");
        await waitFor(() => expect(toasts).toEqual([["error", "Could not start a conversation."]]));
      },
      UI_TEST_TIMEOUT,
    );
  });

  describe("when attaching files", () => {
    it(
      "grants a picked file, shows it, sends it, and refuses folders and cancellations",
      async () => {
        const user = userEvent.setup();
        const { client, sent, finishReply } = fakeClient();
        const picks: Array<string | null> = ["/home/me/notes.md\n", null, "/home/me/folder"];
        configureChatPorts({
          pickChatFile: vi.fn(async () => picks.shift() ?? null),
          grantFileAccess: vi.fn(async (path: string) => path.trimEnd()),
          statFile: vi.fn(async (path: string) => ({ isFile: !path.endsWith("folder"), size: 2048 })),
        });
        renderScreen(client);
        const attach = screen.getByRole("button", { name: "Attach files" });

        await user.click(attach);
        const chip = await screen.findByText("notes.md");
        expect(chip.closest("li")).toHaveTextContent("2 KB");
        await user.click(attach);
        await user.click(attach);
        await waitFor(() => expect(toasts).toEqual([["error", "Only regular files can be attached."]]));
        expect(screen.getAllByRole("button", { name: /^Remove / })).toHaveLength(1);

        await user.type(screen.getByRole("textbox", { name: "Message Ulmio" }), "Summarise{Enter}");
        await waitFor(() => expect(sent).toHaveLength(1));
        expect(sent[0].attachments).toEqual([{ path: "/home/me/notes.md", name: "notes.md", mimeType: "text/markdown", size: 2048 }]);
        expect(screen.queryByText("notes.md", { selector: "li span" })).toBeNull();
        await act(async () => finishReply());
      },
      UI_TEST_TIMEOUT,
    );
  });

  describe("voice and the composer", () => {
    it(
      "does not start voice while a file is attached, and starts it once the file is removed",
      async () => {
        const user = userEvent.setup();
        const { client } = fakeClient();
        const onStartVoice = vi.fn();
        configureChatPorts({
          pickChatFile: vi.fn(async () => "/home/me/notes.md"),
          grantFileAccess: vi.fn(async (path: string) => path),
          statFile: vi.fn(async () => ({ isFile: true, size: 10 })),
        });
        render(
          <I18nProvider>
            <ChatScreen client={client} onStartVoice={onStartVoice} />
          </I18nProvider>,
        );
        await user.click(screen.getByRole("button", { name: "Attach files" }));
        await screen.findByText("notes.md");
        await user.click(screen.getByRole("button", { name: "Talk live" }));
        expect(toasts).toContainEqual(["info", "Send or remove attached files before starting voice mode."]);
        expect(onStartVoice).not.toHaveBeenCalled();
        expect(client.postConversation).not.toHaveBeenCalled();

        await user.click(screen.getByRole("button", { name: "Remove notes.md" }));
        await user.click(screen.getByRole("button", { name: "Talk live" }));
        await waitFor(() => expect(onStartVoice).toHaveBeenCalledWith("c1"));
      },
      UI_TEST_TIMEOUT,
    );

    it(
      "locks the composer while the active conversation's transcript is stored, then reloads its messages",
      async () => {
        const { client } = fakeClient();
        const now = new Date().toISOString();
        client.fetchConversations = vi.fn(async () => [{ id: "c9", title: "Talk", createdAt: now, updatedAt: now }]);
        render(
          <I18nProvider>
            <ChatScreen client={client} activeConversationId="c9" />
          </I18nProvider>,
        );
        const input = screen.getByRole("textbox", { name: "Message Ulmio" });
        await waitFor(() => expect(client.fetchMessages).toHaveBeenCalledTimes(1));
        await waitFor(() => expect(input).toBeEnabled());
        const sync = (syncing: boolean, conversationId = "c9") =>
          act(() => {
            window.dispatchEvent(new CustomEvent("ulmio:voice-sync", { detail: { conversationId, syncing } }));
          });

        sync(true, "other");
        expect(input).toBeEnabled();
        sync(true);
        expect(input).toBeDisabled();
        sync(false);
        await waitFor(() => expect(input).toBeEnabled());
        await waitFor(() => expect(client.fetchMessages).toHaveBeenCalledTimes(2));
      },
      UI_TEST_TIMEOUT,
    );
  });

  describe("when navigated to with continueLast", () => {
    it(
      "opens the newest conversation once the list has loaded",
      async () => {
        window.history.replaceState({ continueLast: true }, "", "/agent");
        const { client } = fakeClient();
        const older = { id: "old", title: "Older", createdAt: "2026-01-01T00:00:00Z", updatedAt: "2026-01-01T00:00:00Z" };
        const newer = { id: "new", title: "Newer", createdAt: "2026-01-02T00:00:00Z", updatedAt: "2026-01-02T00:00:00Z" };
        client.fetchConversations = vi.fn(async () => [older, newer]);
        renderScreen(client);
        await waitFor(() => expect(screen.getByRole("heading", { level: 1 })).toHaveTextContent("Newer"));
        expect(client.fetchMessages).toHaveBeenCalledWith("new", expect.anything());
        expect(window.history.state).toBeNull();
      },
      UI_TEST_TIMEOUT,
    );
  });

  describe("when navigated to with a prompt", () => {
    it(
      "fills the composer once and removes the prompt from the entry",
      async () => {
        window.history.replaceState({ prompt: "Plan my trip", keep: 1 }, "", "/agent?prompt=ignored&x=1");
        const { client } = fakeClient();
        const view = renderScreen(client);
        const input = screen.getByRole("textbox", { name: "Message Ulmio" });
        await waitFor(() => expect(input).toHaveValue("Plan my trip"));
        expect(window.location.search).toBe("?x=1");
        expect(window.history.state).toEqual({ keep: 1 });
        expect(client.streamChatReply).not.toHaveBeenCalled();

        await userEvent.clear(input);
        view.rerender(
          <I18nProvider>
            <ChatScreen client={client} />
          </I18nProvider>,
        );
        window.dispatchEvent(new PopStateEvent("popstate"));
        expect(input).toHaveValue("");
      },
      UI_TEST_TIMEOUT,
    );
  });

  describe("when files are dragged over the window", () => {
    const overlay = () => document.querySelector('[data-slot="chat-drop-overlay"]');

    it(
      "shows the drop overlay while a drag hovers and attaches a drop like picked files",
      async () => {
        const { client } = fakeClient();
        const drops = fakeDropSource();
        const granted: string[] = [];
        configureChatPorts({
          subscribeFileDrops: drops.subscribe,
          // A link resolves to the file it points at.
          grantFileAccess: vi.fn(async (path: string) => (granted.push(path), path.replace("link-to-", ""))),
          statFile: vi.fn(async (path: string) => ({ isFile: !path.endsWith("folder"), size: 10 })),
        });
        renderScreen(client);
        await waitFor(() => expect(drops.listening).toBe(true));

        drops.send({ type: "enter", paths: [] });
        expect(overlay()).toHaveTextContent("Drop files to attach");
        expect(overlay()).toHaveTextContent("Up to 10 local files");
        drops.send({ type: "over", paths: [] });
        expect(overlay()).not.toBeNull();
        drops.send({ type: "leave", paths: [] });
        expect(overlay()).toBeNull();

        const files = Array.from({ length: 11 }, (_, i) => `/d/f${i + 1}.txt`);
        drops.send({ type: "enter", paths: [] });
        drops.send({ type: "drop", paths: ["/d/f1.txt", "/d/folder", "/d/f1.txt", "/d/link-to-f2.txt", ...files.slice(1)] });
        expect(overlay()).toBeNull();
        await waitFor(() => expect(screen.getAllByRole("button", { name: /^Remove / })).toHaveLength(10));
        for (const name of files.slice(0, 10).map((f) => f.slice(3))) expect(screen.getByText(name)).toBeInTheDocument();
        expect(screen.queryByText("f11.txt")).toBeNull();
        expect(granted).not.toContain("/d/f11.txt");
        expect(toasts).toEqual([
          ["error", "Only regular files can be attached."],
          ["info", "You can attach up to 10 files per message."],
        ]);
      },
      UI_TEST_TIMEOUT,
    );

    it(
      "attaches what it can of a drop and names each file whose name is not UTF-8",
      async () => {
        const { client } = fakeClient();
        const drops = fakeDropSource();
        const granted: string[] = [];
        configureChatPorts({
          subscribeFileDrops: drops.subscribe,
          grantFileAccess: vi.fn(async (path: string) => (granted.push(path), path)),
          statFile: vi.fn(async () => ({ isFile: true, size: 10 })),
        });
        renderScreen(client);
        await waitFor(() => expect(drops.listening).toBe(true));

        drops.send({ type: "drop", paths: [], refused: ["/d/caf\uFFFD.txt"] });
        await waitFor(() =>
          expect(toasts).toEqual([
            ["error", "Could not attach “/d/caf\uFFFD.txt”: its name is not valid UTF-8. Rename the file and try again."],
          ]),
        );
        drops.send({ type: "drop", paths: ["/d/cafe.txt"], refused: ["/d/x\uFFFD"] });
        await waitFor(() => expect(screen.getAllByRole("button", { name: /^Remove / })).toHaveLength(1));
        expect(granted).toEqual(["/d/cafe.txt"]);
        expect(toasts).toHaveLength(2);
      },
      UI_TEST_TIMEOUT,
    );

    it(
      "listens only on the chat route without voice, and ignores a failure to subscribe",
      async () => {
        const { client } = fakeClient();
        const drops = fakeDropSource();
        configureChatPorts({ subscribeFileDrops: drops.subscribe });
        const view = renderScreen(client, { isActiveRoute: false });
        const rerender = (props: { isVoiceActive?: boolean; isActiveRoute?: boolean }) =>
          view.rerender(
            <I18nProvider>
              <ChatScreen client={client} {...props} />
            </I18nProvider>,
          );
        expect(drops.subscribe).not.toHaveBeenCalled();

        rerender({ isActiveRoute: true });
        await waitFor(() => expect(drops.listening).toBe(true));
        drops.send({ type: "enter", paths: [] });
        expect(overlay()).not.toBeNull();
        // Voice starts while a drag hovers: the subscription ends and the overlay goes.
        rerender({ isActiveRoute: true, isVoiceActive: true });
        expect(drops.listening).toBe(false);
        expect(overlay()).toBeNull();
        rerender({ isActiveRoute: true, isVoiceActive: false });
        await waitFor(() => expect(drops.listening).toBe(true));
        rerender({ isActiveRoute: false });
        expect(drops.listening).toBe(false);
        expect(drops.subscriptions).toBe(2);

        configureChatPorts({ subscribeFileDrops: vi.fn(async () => Promise.reject(new Error("not allowed"))) });
        rerender({ isActiveRoute: true });
        const user = userEvent.setup();
        await user.type(screen.getByRole("textbox", { name: "Message Ulmio" }), "still works");
        expect(screen.getByRole("textbox", { name: "Message Ulmio" })).toHaveValue("still works");
        expect(toasts).toEqual([]);
      },
      UI_TEST_TIMEOUT,
    );
  });
});
