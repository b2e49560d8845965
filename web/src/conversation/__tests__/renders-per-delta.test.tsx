// A measurement, not a check: how often the chat screen, its sidebar and its composer render for
// each streamed text delta. Skipped in the test run; scripts/bench/conversation/renders.sh runs it and prints
// the figures.
import { Profiler } from "react";
import { act, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import { I18nProvider } from "@/shell/i18n";
import { ChatScreen } from "../chat-screen";
import type { ChatClient } from "../conversation-store";
import type { ChatStreamEvent, Conversation } from "../types";

const counts = vi.hoisted(() => ({ sidebar: 0, composer: 0 }));
vi.mock("../conversation-sidebar", async (importOriginal) => {
  const real = await importOriginal<typeof import("../conversation-sidebar")>();
  return {
    ...real,
    ConversationSidebar: (props: Parameters<typeof real.ConversationSidebar>[0]) => {
      counts.sidebar += 1;
      return real.ConversationSidebar(props);
    },
  };
});

vi.mock("../chat-composer", async (importOriginal) => {
  const real = await importOriginal<typeof import("../chat-composer")>();
  return {
    ...real,
    ChatComposer: (props: Parameters<typeof real.ChatComposer>[0]) => {
      counts.composer += 1;
      return real.ChatComposer(props);
    },
  };
});

const DELTAS = 50;

describe.runIf(process.env.ULMIO_RENDER_COUNT === "1")("renders per streamed delta", () => {
  it("counts the screen's commits and the sidebar's renders while a reply streams", async () => {
    let emit: ((event: ChatStreamEvent) => void) | null = null;
    let finish: (() => void) | null = null;
    const conversations: Conversation[] = [];
    const client = {
      fetchConversations: vi.fn(async () => [...conversations]),
      fetchProjects: vi.fn(async () => []),
      fetchMessages: vi.fn(async () => []),
      postConversation: vi.fn(async () => {
        const now = new Date().toISOString();
        const conversation = { id: "c1", title: "New conversation", createdAt: now, updatedAt: now };
        conversations.push(conversation);
        return conversation;
      }),
      streamChatReply: vi.fn(async (_id: string, _request: unknown, onEvent: (e: ChatStreamEvent) => void) => {
        emit = onEvent;
        onEvent({ type: "start", runId: "r" });
        await new Promise<void>((resolve) => (finish = resolve));
        onEvent({ type: "finish", title: "Echo" });
      }),
    } as unknown as ChatClient;

    let commits = 0;
    const user = userEvent.setup();
    render(
      <I18nProvider>
        <Profiler id="screen" onRender={() => (commits += 1)}>
          <ChatScreen client={client} />
        </Profiler>
      </I18nProvider>,
    );
    await user.type(screen.getByRole("textbox", { name: "Message Ulmio" }), "Hello{Enter}");
    const log = await screen.findByRole("log");
    await vi.waitFor(() => expect(emit).not.toBeNull());
    await act(async () => emit!({ type: "text_delta", delta: "word0 " }));
    await within(log).findByText(/word0/);

    const before = { commits, ...counts };
    for (let i = 1; i <= DELTAS; i += 1) {
      await act(async () => emit!({ type: "text_delta", delta: `word${i} ` }));
    }
    await within(log).findByText(new RegExp(`word${DELTAS}`));
    const figures = {
      deltas: DELTAS,
      screen_commits_per_delta: (commits - before.commits) / DELTAS,
      sidebar_renders_per_delta: (counts.sidebar - before.sidebar) / DELTAS,
      composer_renders_per_delta: (counts.composer - before.composer) / DELTAS,
    };
    console.log(`RENDERS_PER_DELTA ${JSON.stringify(figures)}`);
    await act(async () => finish!());
  }, 120_000);
});
