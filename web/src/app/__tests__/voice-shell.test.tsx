import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { configure, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { MemoryRouter, useLocation } from "react-router";
import { I18nProvider } from "@/shell/i18n";
import { AuthSdkContext } from "@/signin/sdk-port";
import { fakeSdk } from "@/signin/__tests__/fake-sdk";
import { useMemoryCount } from "@/hub/queries";
import { useDoneImageCount } from "@/image/image-store";
import { homeSources } from "@/pages/shared/home-sources";
import { usePreferencesStore } from "@/pages/preferences/store";
import { configureVoicePorts, resetVoicePorts } from "@/voice/ports";
import { configureServiceClient, resetServiceClient } from "@/shell/service/client";
import { FakeVoiceSession } from "@/voice/__tests__/fake-room";
import { AppRoutes } from "../routes";
import { wireVoiceAndHome } from "../voice-wiring";

vi.setConfig({ testTimeout: 60_000 });
configure({ asyncUtilTimeout: 20_000 });

vi.mock("@clerk/react", () => ({ UserButton: () => <div data-testid="user-button" />, useUser: () => ({ user: null }) }));

// The agent screen is where a user starts a voice session; here a bare button stands in for it.
vi.mock("../agent-screen", () => ({
  AgentScreen: ({ voice }: { voice: { start: (conversationId: string) => void } }) => (
    <button type="button" data-testid="start-voice" onClick={() => voice.start("c1")} />
  ),
}));

function Where() {
  return <div data-testid="location">{useLocation().pathname}</div>;
}

let tokenBodies: any[];
let sessions: FakeVoiceSession[];

beforeEach(() => {
  tokenBodies = [];
  sessions = [];
  wireVoiceAndHome();
  configureServiceClient({
    baseUrl: "https://svc.test",
    authHeaders: () => ({}),
    desktopId: () => "desk-1",
    fetch: (async (url: string, init: RequestInit) => {
      if (url !== "https://svc.test/api/livekit/token") return new Response(null, { status: 404 });
      tokenBodies.push(JSON.parse(String(init.body)));
      return new Response(JSON.stringify({ server_url: "wss://room.test", token: "t" }), { status: 200 });
    }) as typeof fetch,
  });
  configureVoicePorts({
    createSession: (source, options) => {
      const session = new FakeVoiceSession(source, options);
      sessions.push(session);
      return session;
    },
    registerDesktopRpc: async () => {},
    unregisterDesktopRpc: () => {},
  });
});

afterEach(() => {
  resetVoicePorts();
  resetServiceClient();
  localStorage.clear();
});

const dot = () => document.querySelector('[data-slot="agent-pill-dot"]');
const location = () => screen.getByTestId("location").textContent;

describe("the shell's voice session", () => {
  it("starts in the session language and answer style, marks the agent control on other pages and survives navigation", async () => {
    usePreferencesStore.getState().completeOnboarding();
    usePreferencesStore.getState().setLanguage("de");
    usePreferencesStore.getState().setAnswerStyle("concise");
    render(
      <I18nProvider>
        <AuthSdkContext.Provider value={fakeSdk({ isLoaded: true, isSignedIn: true })}>
          <MemoryRouter initialEntries={["/research"]}>
            <AppRoutes />
            <Where />
          </MemoryRouter>
        </AuthSdkContext.Provider>
      </I18nProvider>,
    );
    const u = userEvent.setup();
    await screen.findByRole("navigation");
    expect(dot()).toBeNull();

    await u.click(screen.getByTestId("start-voice"));
    await waitFor(() => expect(dot()).not.toBeNull());
    await waitFor(() => expect(tokenBodies).toHaveLength(1));
    expect(tokenBodies[0]).toMatchObject({ conversation_id: "c1", language: "de", answer_style: "concise" });

    // Another page: the same session goes on and the marker stays.
    await u.click(screen.getByRole("button", { name: "Image" }));
    await waitFor(() => expect(location()).toBe("/image"));
    expect(dot()).not.toBeNull();
    expect(sessions).toHaveLength(1);
    expect(sessions[0].ended).toBe(0);

    // On the agent page itself the overlay shows the session; the marker is not needed there.
    await u.click(screen.getByRole("button", { name: "Ulmio" }));
    await waitFor(() => expect(location()).toBe("/agent"));
    expect(dot()).toBeNull();
  });

  it("gives the home page the memory and finished-image counts", () => {
    expect(homeSources().useMemoryCount).toBe(useMemoryCount);
    expect(homeSources().useDoneImageCount).toBe(useDoneImageCount);
  });
});
