import { act, configure, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { I18nProvider } from "@/shell/i18n";
import { ChatScreen } from "../chat-screen";
import type { ChatClient } from "../conversation-store";
import { configureChatPorts, resetChatPorts } from "../ports";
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

function renderScreen(client: ChatClient) {
  return render(
    <I18nProvider>
      <ChatScreen client={client} />
    </I18nProvider>,
  );
}

describe("ChatScreen", () => {
  describe("given a new chat", () => {
    it("sends on Enter, clears the composer and streams the reply in", async () => {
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
    }, UI_TEST_TIMEOUT);

    it("does not send on Enter during an input-method composition, and Shift+Enter adds a line", async () => {
      const user = userEvent.setup();
      const { client } = fakeClient();
      renderScreen(client);
      const input = screen.getByRole("textbox", { name: "Message Ulmio" });
      await user.type(input, "日本");
      input.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true, isComposing: true }));
      await user.type(input, "{Shift>}{Enter}{/Shift}x");
      expect(input).toHaveValue("日本\nx");
      expect(client.streamChatReply).not.toHaveBeenCalled();
    }, UI_TEST_TIMEOUT);
  });

  describe("when attaching files", () => {
    it("grants a picked file, shows it, sends it, and refuses folders and cancellations", async () => {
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
    }, UI_TEST_TIMEOUT);
  });

  describe("when navigated to with continueLast", () => {
    it("opens the newest conversation once the list has loaded", async () => {
      window.history.replaceState({ continueLast: true }, "", "/agent");
      const { client } = fakeClient();
      const older = { id: "old", title: "Older", createdAt: "2026-01-01T00:00:00Z", updatedAt: "2026-01-01T00:00:00Z" };
      const newer = { id: "new", title: "Newer", createdAt: "2026-01-02T00:00:00Z", updatedAt: "2026-01-02T00:00:00Z" };
      client.fetchConversations = vi.fn(async () => [older, newer]);
      renderScreen(client);
      await waitFor(() => expect(screen.getByRole("heading", { level: 1 })).toHaveTextContent("Newer"));
      expect(client.fetchMessages).toHaveBeenCalledWith("new", expect.anything());
      expect(window.history.state).toBeNull();
    }, UI_TEST_TIMEOUT);
  });

  describe("when navigated to with a prompt", () => {
    it("fills the composer once and removes the prompt from the entry", async () => {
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
    }, UI_TEST_TIMEOUT);
  });
});
