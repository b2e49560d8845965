// The voice session of the signed-in shell: one room session that survives navigation. It asks
// for a token, starts with the microphone, offers the desktop methods to the room once
// connected, notices a drop, and ends on request.
import { createStore, type StoreApi } from "zustand/vanilla";
import { serviceClient, type ServiceClient } from "@/shell/service/client";
import { requestVoiceToken, type VoiceStartRequest } from "./token";
import type { VoiceRoom, VoiceSession, VoiceSessionFactory } from "./types";

export const START_LIMIT_MS = 25_000;
export const AGENT_CONNECT_TIMEOUT_MS = 20_000;

export interface VoiceControllerState {
  isSessionActive: boolean;
  activeConversationId: string | null;
}

export interface VoiceControllerPorts {
  /** The service client for the token request; the app's one client, read at each start, by default. */
  client?: () => ServiceClient;
  createSession: VoiceSessionFactory;
  /** The session language and answer style at the time of a start. */
  voiceSettings: () => { language: string; answerStyle: string };
  errorToast: (message: string) => void;
  /** Offers the desktop methods on the room; the tool bridge checks each caller. */
  registerDesktopRpc: (room: VoiceRoom) => Promise<void>;
  unregisterDesktopRpc: (room: VoiceRoom) => void;
  translate: (key: "errors.voiceTimeout" | "errors.voiceDisconnected" | "errors.microphone" | "errors.encryption") => string;
}

export class VoiceSessionController {
  readonly store: StoreApi<VoiceControllerState & { setActiveConversationId: (id: string | null) => void }>;
  readonly session: VoiceSession;
  private startRequest: VoiceStartRequest | null = null;
  private wasConnected = false;
  private endedByUser = false;
  private startAbort: AbortController | null = null;
  private registeredConnection = false;
  /** Counts registrations; a registration finishing under an older number is undone. */
  private registration = 0;
  private readonly unsubscribers: Array<() => void> = [];

  constructor(private readonly ports: VoiceControllerPorts) {
    this.store = createStore((set) => ({
      isSessionActive: false,
      activeConversationId: null,
      setActiveConversationId: (id: string | null) => set({ activeConversationId: id }),
    }));
    this.session = ports.createSession(
      () => requestVoiceToken(this.startRequest ?? { conversationId: null, ...this.settings() }, (ports.client ?? serviceClient)()),
      {
        agentConnectTimeoutMs: AGENT_CONNECT_TIMEOUT_MS,
      },
    );
    this.unsubscribers.push(this.session.subscribe(() => this.onSessionChange()));
    this.unsubscribers.push(
      this.session.onRoomEvent((event) => {
        if (event.type === "media-device-error") {
          console.error("[voice] Media device error", event.error);
          ports.errorToast(ports.translate("errors.microphone"));
        } else {
          console.error("[voice] Encryption error", event.error);
          ports.errorToast(ports.translate("errors.encryption"));
        }
      }),
    );
  }

  private settings() {
    const { language, answerStyle } = this.ports.voiceSettings();
    return { language, answerStyle };
  }

  private setState(patch: Partial<VoiceControllerState>) {
    this.store.setState(patch);
  }

  get isSessionActive(): boolean {
    return this.store.getState().isSessionActive;
  }

  async start(conversationId: string): Promise<void> {
    if (this.isSessionActive || this.startAbort) return;
    this.store.getState().setActiveConversationId(conversationId);
    this.startRequest = { conversationId, ...this.settings() };
    this.setState({ isSessionActive: true });
    this.wasConnected = false;
    this.endedByUser = false;

    const abort = new AbortController();
    this.startAbort = abort;
    let timedOut = false;
    const timer = setTimeout(() => {
      timedOut = true;
      this.endedByUser = true;
      abort.abort();
    }, START_LIMIT_MS);
    try {
      await this.session.start({ signal: abort.signal, microphoneEnabled: false });
      await this.session.setMicrophoneEnabled(true);
      if (abort.signal.aborted) {
        await this.session.setMicrophoneEnabled(false).catch(() => {});
        throw new DOMException("Voice startup cancelled", "AbortError");
      }
    } catch (error) {
      const aborted = abort.signal.aborted;
      const replaced = this.startAbort !== abort;
      this.endedByUser = true;
      abort.abort();
      await this.session.setMicrophoneEnabled(false).catch(() => {});
      if (!replaced) await this.session.end().catch(() => {});
      this.setState({ isSessionActive: false });
      this.wasConnected = false;
      if (timedOut) throw new Error(this.ports.translate("errors.voiceTimeout"));
      if (aborted) return;
      throw error;
    } finally {
      clearTimeout(timer);
      if (this.startAbort === abort) this.startAbort = null;
    }
  }

  async end(): Promise<void> {
    const starting = this.startAbort !== null;
    this.endedByUser = true;
    this.startAbort?.abort();
    this.startAbort = null;
    if (starting) {
      this.setState({ isSessionActive: false });
      this.wasConnected = false;
    }
    try {
      await this.session.end();
    } catch {
      // ending anyway
    }
    await this.session.setMicrophoneEnabled(false).catch(() => {});
    this.setState({ isSessionActive: false });
    this.wasConnected = false;
  }

  private onSessionChange() {
    const connected = this.session.isConnected();
    if (connected !== this.registeredConnection) {
      this.registeredConnection = connected;
      if (connected) this.register();
      else this.unregister();
    }
    if (!this.isSessionActive) return;
    if (connected) {
      this.wasConnected = true;
    } else if (this.wasConnected) {
      const endedByUser = this.endedByUser;
      this.startAbort?.abort();
      this.startAbort = null;
      this.setState({ isSessionActive: false });
      this.wasConnected = false;
      this.endedByUser = false;
      if (!endedByUser) this.ports.errorToast(this.ports.translate("errors.voiceDisconnected"));
    }
  }

  private register() {
    const mine = ++this.registration;
    const room = this.session.room;
    this.ports.registerDesktopRpc(room).then(
      () => {
        if (mine !== this.registration) this.ports.unregisterDesktopRpc(room);
      },
      (error: unknown) => {
        if (mine === this.registration) console.error("[agent-rpc] Registration failed", error);
      },
    );
  }

  private unregister() {
    this.registration++;
    this.ports.unregisterDesktopRpc(this.session.room);
  }

  /** The shell layout goes away: leave the room without a drop report. */
  dispose(): void {
    this.endedByUser = true;
    this.startAbort?.abort();
    this.startAbort = null;
    for (const unsubscribe of this.unsubscribers.splice(0)) unsubscribe();
    if (this.registeredConnection) {
      this.registeredConnection = false;
      this.unregister();
    }
    void this.session.setMicrophoneEnabled(false).catch(() => {});
    void this.session.disconnectRoom().catch(() => {});
  }
}
