// A scripted room session standing in for the room vendor's service: the test decides when it
// connects, drops, who joins, what is said and which room calls arrive.
import type { RpcInvocation } from "@/bridge/method-kit";
import type {
  AgentState,
  VoiceMessage,
  VoiceRoom,
  VoiceRoomEvent,
  VoiceSession,
  VoiceToken,
  VoiceTokenSource,
} from "../types";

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
