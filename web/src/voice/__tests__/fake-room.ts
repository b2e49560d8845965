// A scripted room session standing in for the room vendor's service: the test decides when it
// connects, drops, who joins, what is said and which room calls arrive.
import type { RpcInvocation } from "@/bridge";
import { sameMediaState } from "../media-state";
import type {
  AgentState,
  VoiceDevice,
  VoiceDeviceKind,
  VoiceMediaState,
  VoiceMessage,
  VoiceRoom,
  VoiceRoomEvent,
  VoiceSession,
  VoiceToken,
  VoiceTokenSource,
  VoiceVideoTrack,
} from "../types";

/** A published video track; remembers the elements it is shown in. */
export class FakeVideoTrack implements VoiceVideoTrack {
  readonly elements = new Set<HTMLVideoElement>();
  muted = false;
  constructor(
    readonly id: string,
    readonly source: "camera" | "screen_share",
  ) {}
  attach(element: HTMLVideoElement) {
    this.elements.add(element);
  }
  detach(element: HTMLVideoElement) {
    this.elements.delete(element);
  }
}

export const MAX_ROOM_CALL_PAYLOAD_BYTES = 15_360;

export class FakeRoom implements VoiceRoom {
  readonly methods = new Map<string, (invocation: RpcInvocation) => Promise<string>>();
  participants: Array<{ identity: string; isAgent: boolean }> = [];
  registerRpcMethod(method: string, handler: (invocation: RpcInvocation) => Promise<string>) {
    if (this.methods.has(method)) throw new Error(`RPC method "${method}" already registered`);
    this.methods.set(method, handler);
  }
  unregisterRpcMethod(method: string) {
    this.methods.delete(method);
  }
  remoteParticipant(identity: string) {
    return this.participants.find((p) => p.identity === identity);
  }
  /** A participant calls a method; payloads over the room's limit never reach the handler. */
  async call(callerIdentity: string, method: string, payload: string): Promise<string> {
    if (new TextEncoder().encode(payload).length > MAX_ROOM_CALL_PAYLOAD_BYTES) throw new Error("Request payload too large");
    const handler = this.methods.get(method);
    if (!handler) throw new Error("Method not supported at destination");
    return handler({ requestId: crypto.randomUUID(), callerIdentity, payload, responseTimeout: 15_000 });
  }
}

export class FakeVoiceSession implements VoiceSession {
  readonly room = new FakeRoom();
  readonly tokens: VoiceToken[] = [];
  microphone = false;
  microphoneCalls: boolean[] = [];
  ended = 0;
  disconnected = 0;
  sentChats: string[] = [];
  private connected = false;
  private list: VoiceMessage[] = [];
  private state: AgentState = "disconnected";
  private listeners = new Set<() => void>();
  private eventListeners = new Set<(e: VoiceRoomEvent) => void>();
  private pendingConnect: { resolve: () => void; reject: (e: unknown) => void } | null = null;
  /** Set to make the microphone fail when enabled. */
  microphoneFailure: Error | null = null;
  /** Set to make the camera or screen share fail when enabled (a refused permission, say). */
  videoFailure: Error | null = null;
  /** The system's devices, as they are listed once access is granted. */
  devices: Record<VoiceDeviceKind, VoiceDevice[]> = { audioinput: [], videoinput: [] };
  /** Before access is granted the system hides device ids and labels, as browsers do. */
  deviceAccessGranted = false;
  deviceListings: Array<{ kind: VoiceDeviceKind; requestPermissions: boolean }> = [];
  activeDevices: Partial<Record<VoiceDeviceKind, string>> = {};
  camera: FakeVideoTrack | null = null;
  screenShare: FakeVideoTrack | null = null;
  agentVideo: FakeVideoTrack | null = null;
  /** What the microphone and the agent's audio measure now. */
  level = 0;
  agentLevel = 0;
  private devicesRevision = 0;
  private tracksMade = 0;
  private mediaState: VoiceMediaState | null = null;

  constructor(
    private readonly tokenSource: VoiceTokenSource,
    readonly options: { agentConnectTimeoutMs: number },
  ) {}

  async start({ signal }: { signal: AbortSignal; microphoneEnabled: boolean }): Promise<void> {
    this.state = "connecting";
    this.tokens.push(await this.tokenSource());
    if (signal.aborted) throw new DOMException("aborted", "AbortError");
    await new Promise<void>((resolve, reject) => {
      this.pendingConnect = { resolve, reject };
      signal.addEventListener("abort", () => reject(new DOMException("aborted", "AbortError")), { once: true });
    });
  }

  /** The room accepts the connection. */
  connect() {
    this.connected = true;
    this.pendingConnect?.resolve();
    this.pendingConnect = null;
    this.notify();
  }

  refuse(error: Error) {
    this.pendingConnect?.reject(error);
    this.pendingConnect = null;
  }

  /** The connection is lost from the room's side. */
  drop() {
    this.connected = false;
    this.state = "disconnected";
    this.notify();
  }

  join(identity: string, isAgent: boolean) {
    this.room.participants.push({ identity, isAgent });
    if (isAgent) this.state = "listening";
    this.notify();
  }

  say(message: VoiceMessage) {
    const at = this.list.findIndex((m) => m.id === message.id);
    this.list = at < 0 ? [...this.list, message] : this.list.map((m, i) => (i === at ? message : m));
    this.notify();
  }

  setAgentState(state: AgentState) {
    this.state = state;
    this.notify();
  }

  emit(event: VoiceRoomEvent) {
    for (const l of this.eventListeners) l(event);
  }

  async end() {
    this.ended++;
    this.pendingConnect?.reject(new DOMException("ended", "AbortError"));
    this.pendingConnect = null;
    if (this.connected) {
      this.connected = false;
      this.notify();
    }
  }

  async disconnectRoom() {
    this.disconnected++;
    await this.end();
  }

  async setMicrophoneEnabled(enabled: boolean) {
    this.microphoneCalls.push(enabled);
    if (enabled && this.microphoneFailure) throw this.microphoneFailure;
    this.microphone = enabled;
    // Capturing grants access, after which the system names its devices.
    if (enabled) this.deviceAccessGranted = true;
    this.notify();
  }

  async setCameraEnabled(enabled: boolean) {
    if (enabled && this.videoFailure) throw this.videoFailure;
    if (enabled) this.deviceAccessGranted = true;
    this.camera = enabled ? (this.camera ?? new FakeVideoTrack(`camera-${++this.tracksMade}`, "camera")) : null;
    this.notify();
  }

  async setScreenShareEnabled(enabled: boolean) {
    if (enabled && this.videoFailure) throw this.videoFailure;
    this.screenShare = enabled ? (this.screenShare ?? new FakeVideoTrack(`screen-${++this.tracksMade}`, "screen_share")) : null;
    this.notify();
  }

  /** The user mutes or unmutes a published video track from outside (the system's own control). */
  setVideoMuted(track: FakeVideoTrack, muted: boolean) {
    track.muted = muted;
    this.notify();
  }

  /** The agent publishes (or stops) a video of its own. */
  publishAgentVideo(publish: boolean) {
    this.agentVideo = publish ? new FakeVideoTrack(`agent-${++this.tracksMade}`, "camera") : null;
    this.notify();
  }

  async listDevices(kind: VoiceDeviceKind, requestPermissions: boolean) {
    this.deviceListings.push({ kind, requestPermissions });
    if (requestPermissions) this.deviceAccessGranted = true;
    return this.devices[kind].map((d) => (this.deviceAccessGranted ? { ...d } : { deviceId: "", label: "" }));
  }

  async switchActiveDevice(kind: VoiceDeviceKind, deviceId: string) {
    if (!this.devices[kind].some((d) => d.deviceId === deviceId)) throw new Error(`No device ${deviceId}`);
    this.activeDevices = { ...this.activeDevices, [kind]: deviceId };
    this.notify();
  }

  /** A device is plugged in or out. */
  changeDevices(kind: VoiceDeviceKind, devices: VoiceDevice[]) {
    this.devices = { ...this.devices, [kind]: devices };
    this.devicesRevision++;
    this.notify();
  }

  media(): VoiceMediaState {
    const live = (track: FakeVideoTrack | null) => (track && !track.muted ? track : null);
    const next: VoiceMediaState = {
      microphoneEnabled: this.microphone,
      cameraEnabled: this.camera !== null,
      screenShareEnabled: this.screenShare !== null,
      localVideo: live(this.screenShare) ?? live(this.camera),
      agentVideo: live(this.agentVideo),
      activeDevices: this.activeDevices,
      devicesRevision: this.devicesRevision,
    };
    if (!this.mediaState || !sameMediaState(this.mediaState, next)) this.mediaState = next;
    return this.mediaState;
  }

  microphoneLevel() {
    return this.microphone ? this.level : 0;
  }

  agentAudioLevel() {
    return this.agentLevel;
  }

  isConnected() {
    return this.connected;
  }
  messages() {
    return this.list;
  }
  agentState() {
    return this.state;
  }
  async sendChat(text: string) {
    this.sentChats.push(text);
    this.say({ id: `chat-${this.sentChats.length}`, timestamp: Date.now(), kind: "chat", from: { isLocal: true }, message: text });
  }
  subscribe(listener: () => void) {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }
  onRoomEvent(listener: (e: VoiceRoomEvent) => void) {
    this.eventListeners.add(listener);
    return () => this.eventListeners.delete(listener);
  }
  private notify() {
    for (const l of [...this.listeners]) l();
  }
}
