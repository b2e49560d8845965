// Our own view of the room vendor's voice session: what the controller, the view and the
// transcript sync use of it. The SDK adapter and the tests' scripted room both implement it.
import type { DesktopRoom } from "@/bridge/room-rpc";

export type AgentState =
  | "initializing"
  | "connecting"
  | "pre-connect-buffering"
  | "listening"
  | "thinking"
  | "speaking"
  | "idle"
  | "disconnected"
  | "failed";

export interface VoiceMessage {
  id: string;
  /** Milliseconds since the epoch. */
  timestamp: number;
  kind: "user_transcript" | "agent_transcript" | "chat";
  from?: { isLocal: boolean; identity?: string };
  message: string;
}

export interface VoiceToken {
  serverUrl: string;
  participantToken: string;
}

export type VoiceTokenSource = () => Promise<VoiceToken>;

export type VoiceRoomEvent =
  | { type: "media-device-error"; error: unknown }
  | { type: "encryption-error"; error: unknown };

/** The room, as the tool bridge offers the desktop methods on it (it checks every caller). */
export type VoiceRoom = DesktopRoom;

export interface VoiceSession {
  readonly room: VoiceRoom;
  start(options: { signal: AbortSignal; microphoneEnabled: boolean }): Promise<void>;
  end(): Promise<void>;
  disconnectRoom(): Promise<void>;
  setMicrophoneEnabled(enabled: boolean): Promise<void>;
  isConnected(): boolean;
  messages(): readonly VoiceMessage[];
  agentState(): AgentState;
  sendChat(text: string): Promise<void>;
  /** Called on every change of the connection, the messages or the agent's state. */
  subscribe(listener: () => void): () => void;
  onRoomEvent(listener: (event: VoiceRoomEvent) => void): () => void;
}

export type VoiceSessionFactory = (tokenSource: VoiceTokenSource, options: { agentConnectTimeoutMs: number }) => VoiceSession;
