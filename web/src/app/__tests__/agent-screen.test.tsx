import { configure, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import { I18nProvider } from "@/shell/i18n";
import { configureServiceClient, resetServiceClient } from "@/shell/service/client";
import { FakeVoiceSession } from "@/voice/__tests__/fake-room";
import { AgentScreen, type AgentVoiceSession } from "../agent-screen";

vi.setConfig({ testTimeout: 60_000 });
configure({ asyncUtilTimeout: 20_000 });

// The chat itself has its own tests; here only the voice overlay above it matters.
vi.mock("@/conversation/chat-screen", () => ({ ChatScreen: () => <div data-testid="chat" /> }));

afterEach(() => {
  vi.unstubAllGlobals();
  resetServiceClient();
});

function voiceSession(isSessionActive: boolean, session: FakeVoiceSession): AgentVoiceSession {
  return { isSessionActive, activeConversationId: "c1", setActiveConversationId: vi.fn(), start: vi.fn(), end: vi.fn(), session };
}

describe("AgentScreen's voice overlay", () => {
  it("covers the chat only while the session runs, stores the transcript and ends the session", async () => {
    const posts: Array<{ url: string; body: any }> = [];
    vi.stubGlobal(
      "fetch",
      vi.fn(async (url: string, init: RequestInit) => {
        posts.push({ url, body: JSON.parse(String(init.body)) });
        return new Response("{}", { status: 201 });
      }),
    );
    configureServiceClient({ baseUrl: "https://svc.test", authHeaders: () => ({ Authorization: "Bearer t" }) });
    const session = new FakeVoiceSession(async () => ({ serverUrl: "wss://x", participantToken: "t" }), { agentConnectTimeoutMs: 20_000 });
    const user = userEvent.setup();
    const view = (active: boolean, voice = voiceSession(active, session)) => (
      <I18nProvider>
        <AgentScreen voice={voice} />
      </I18nProvider>
    );

    const { rerender } = render(view(false));
    expect(screen.getByTestId("chat")).toBeInTheDocument();
    expect(document.querySelector('[data-slot="voice-overlay"]')).toBeNull();

    const active = voiceSession(true, session);
    rerender(view(true, active));
    // The overlay's view is loaded with the first session.
    expect(await screen.findByText("Hey, I'm Ulmio. How can I help?")).toBeInTheDocument();
    session.say({ id: "u1", timestamp: 1, kind: "user_transcript", from: { isLocal: true }, message: "hi" });
    await user.click(screen.getByRole("button", { name: /End call/ }));
    expect(active.end).toHaveBeenCalledOnce();

    // Leaving the session flushes what was said into the conversation.
    rerender(view(false));
    await waitFor(() => expect(document.querySelector('[data-slot="voice-overlay"]')).toBeNull());
    await waitFor(() => expect(posts).toHaveLength(1));
    expect(posts[0]).toMatchObject({ url: "https://svc.test/api/chat/conversations/c1/voice-messages", body: { content: "hi" } });
  });
});
