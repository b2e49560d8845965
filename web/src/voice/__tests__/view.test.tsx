import { act, configure, render, renderHook, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import { I18nProvider } from "@/shell/i18n";
import { configureServiceClient, resetServiceClient } from "@/shell/service/client";
import { useVoiceTranscriptSync } from "../use-voice-session";
import { VoiceSessionView } from "../voice-session-view";
import { FakeVoiceSession } from "./fake-room";

// Menus, dialogs and typing take their time on a busy machine; no step here waits on the clock.
vi.setConfig({ testTimeout: 60_000 });
configure({ asyncUtilTimeout: 20_000 });

const fakeSession = () =>
  new FakeVoiceSession(async () => ({ serverUrl: "wss://x", participantToken: "t" }), { agentConnectTimeoutMs: 20_000 });

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  resetServiceClient();
});

describe("VoiceSessionView", () => {
  it("shows the welcome until the first message, the transcript as text, and sends typed chat", async () => {
    const session = fakeSession();
    await session.setMicrophoneEnabled(true);
    const onEnd = vi.fn();
    const user = userEvent.setup();
    const { container } = render(
      <I18nProvider>
        <VoiceSessionView session={session} preConnectMessage="Hey, I'm Ulmio. How can I help?" onEnd={onEnd} />
      </I18nProvider>,
    );
    expect(screen.getByText("Hey, I'm Ulmio. How can I help?")).toBeInTheDocument();
    act(() =>
      session.say({
        id: "a1",
        timestamp: 1,
        kind: "agent_transcript",
        from: { isLocal: false },
        message: "Hello <img src=x onerror=alert(1)>",
      }),
    );
    expect(screen.queryByText("Hey, I'm Ulmio. How can I help?")).not.toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: "Toggle transcript" }));
    expect(screen.getByRole("log")).toHaveTextContent("Hello");
    expect(container.querySelector("img")).toBeNull();
    await user.type(screen.getByPlaceholderText("Type something…"), "  typed hi  {Enter}");
    expect(session.sentChats).toEqual(["typed hi"]);
    expect(screen.getByPlaceholderText("Type something…")).toHaveValue("");
    // The transcript is the chat's own message kit: the user's lines on the user's side, and
    // the thinking dots while the agent thinks, gone when it answers.
    const log = screen.getByRole("log", { name: "Transcript" });
    expect(log.closest('[data-slot="conversation-log-frame"]')).not.toBeNull();
    const typed = [...log.querySelectorAll('[data-slot="message"]')].find((m) => m.textContent?.includes("typed hi"));
    expect(typed?.getAttribute("data-side")).toBe("user");
    act(() => session.setAgentState("thinking"));
    expect(screen.getByRole("status", { name: "Thinking" }).getAttribute("data-slot")).toBe("thinking-dots");
    act(() => session.say({ id: "a2", timestamp: 2, kind: "agent_transcript", from: { isLocal: false }, message: "Done." }));
    act(() => session.setAgentState("speaking"));
    expect(screen.queryByRole("status", { name: "Thinking" })).not.toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: "Toggle microphone" }));
    expect(session.microphoneCalls).toEqual([true, false]);
    await user.click(screen.getByRole("button", { name: /End call/ }));
    expect(onEnd).toHaveBeenCalledOnce();
  });
});

describe("useVoiceTranscriptSync", () => {
  it("uploads the room's messages to the conversation and flushes when unmounted", async () => {
    vi.useFakeTimers();
    const posts: any[] = [];
    vi.stubGlobal(
      "fetch",
      vi.fn(async (url: string, init: RequestInit) => {
        posts.push({ url, body: JSON.parse(String(init.body)) });
        return new Response("{}", { status: 201 });
      }),
    );
    configureServiceClient({ baseUrl: "https://svc.test", authHeaders: () => ({ Authorization: "Bearer t" }) });
    const events: string[] = [];
    const listener = (e: Event) => events.push(`${e.type}:${JSON.stringify((e as CustomEvent).detail.syncing ?? null)}`);
    window.addEventListener("ulmio:voice-sync", listener);
    const session = fakeSession();
    const { unmount } = renderHook(() => useVoiceTranscriptSync({ conversationId: "c1", session }));
    session.say({ id: "u1", timestamp: 1, kind: "user_transcript", from: { isLocal: true }, message: "hi" });
    unmount();
    await vi.runAllTimersAsync();
    window.removeEventListener("ulmio:voice-sync", listener);
    expect(posts).toEqual([
      {
        url: "https://svc.test/api/chat/conversations/c1/voice-messages",
        body: expect.objectContaining({ content: "hi", external_id: "livekit:u1" }),
      },
    ]);
    expect(events).toEqual(["ulmio:voice-sync:true", "ulmio:voice-sync:false"]);
  });
});
