// Our own view of the room vendor's voice session: what the controller, the view and the
// transcript sync use of it. The SDK adapter and the tests' scripted room both implement it.
import type { DesktopRoom } from "@/bridge";

export type AgentState =
  "initializing" | "connecting" | "pre-connect-buffering" | "listening" | "thinking" | "speaking" | "idle" | "disconnected" | "failed";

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

export type VoiceRoomEvent = { type: "media-device-error"; error: unknown } | { type: "encryption-error"; error: unknown };

/** Input devices the user can choose between. */
export type VoiceDeviceKind = "audioinput" | "videoinput";

export interface VoiceDevice {
  deviceId: string;
  label: string;
}

/** A video track the view can show; the same object for as long as the track lasts. */
export interface VoiceVideoTrack {
  readonly id: string;
  readonly source: "camera" | "screen_share";
  attach(element: HTMLVideoElement): void;
  detach(element: HTMLVideoElement): void;
}

/** The media side of the session; a new object on every change, the same one otherwise. */
export interface VoiceMediaState {
  microphoneEnabled: boolean;
  cameraEnabled: boolean;
  screenShareEnabled: boolean;
  /** The user's camera or screen share while it is published and not muted. */
  localVideo: VoiceVideoTrack | null;
  /** The agent's own video, when it publishes one. */
  agentVideo: VoiceVideoTrack | null;
  /** The device in use (or chosen for the next capture) per kind. */
  activeDevices: Partial<Record<VoiceDeviceKind, string>>;
  /** Grows whenever the system's list of devices changes. */
  devicesRevision: number;
}

/** The room, as the tool bridge offers the desktop methods on it (it checks every caller). */
export type VoiceRoom = DesktopRoom;

export interface VoiceSession {
  readonly room: VoiceRoom;
  start(options: { signal: AbortSignal; microphoneEnabled: boolean }): Promise<void>;
  end(): Promise<void>;
  disconnectRoom(): Promise<void>;
  setMicrophoneEnabled(enabled: boolean): Promise<void>;
  setCameraEnabled(enabled: boolean): Promise<void>;
  setScreenShareEnabled(enabled: boolean): Promise<void>;
  /** The system's input devices; asking for permission first makes their ids and labels known. */
  listDevices(kind: VoiceDeviceKind, requestPermissions: boolean): Promise<VoiceDevice[]>;
  /** Makes the device the active one now and for later sessions. */
  switchActiveDevice(kind: VoiceDeviceKind, deviceId: string): Promise<void>;
  media(): VoiceMediaState;
  /** The microphone's current level, 0 to 1 (0 while it is off). */
  microphoneLevel(): number;
  /** The agent's audio level, 0 to 1 (0 while it is silent or absent). */
  agentAudioLevel(): number;
  isConnected(): boolean;
  messages(): readonly VoiceMessage[];
  agentState(): AgentState;
  sendChat(text: string): Promise<void>;
  /** Called on every change of the connection, the messages, the agent's state or the media. */
  subscribe(listener: () => void): () => void;
  onRoomEvent(listener: (event: VoiceRoomEvent) => void): () => void;
}

export type VoiceSessionFactory = (tokenSource: VoiceTokenSource, options: { agentConnectTimeoutMs: number }) => VoiceSession;
