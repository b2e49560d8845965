// The room vendor's client SDK behind our voice session port. Transcripts arrive as text
// streams on "lk.transcription" (one segment per stream, growing chunk by chunk), typed chat on
// "lk.chat"; the agent announces its state in the participant attribute "lk.agent.state".
import { ConnectionState, Room, RoomEvent, type Participant, type RpcInvocationData, type TextStreamReader } from "livekit-client";
import type { RpcInvocation } from "@/bridge/method-kit";
import type { AgentState, VoiceMessage, VoiceRoom, VoiceRoomEvent, VoiceSession, VoiceTokenSource } from "./types";

const AGENT_STATES: ReadonlySet<string> = new Set(["initializing", "idle", "listening", "thinking", "speaking"]);
const CHAT_TOPIC = "lk.chat";
const TRANSCRIPTION_TOPIC = "lk.transcription";

export function createLiveKitVoiceSession(tokenSource: VoiceTokenSource, options: { agentConnectTimeoutMs: number }): VoiceSession {
  const room = new Room({ adaptiveStream: true, dynacast: true });
  const listeners = new Set<() => void>();
  const eventListeners = new Set<(event: VoiceRoomEvent) => void>();
  let messages: VoiceMessage[] = [];
  let state: AgentState = "disconnected";
  let agentTimer: ReturnType<typeof setTimeout> | null = null;

  const notify = () => {
    for (const l of [...listeners]) l();
  };
  const emit = (event: VoiceRoomEvent) => {
    for (const l of [...eventListeners]) l(event);
  };
  const upsert = (message: VoiceMessage) => {
    const at = messages.findIndex((m) => m.id === message.id);
    messages = at < 0 ? [...messages, message] : messages.map((m, i) => (i === at ? message : m));
    notify();
  };
  const agent = (): Participant | undefined => [...room.remoteParticipants.values()].find((p) => p.isAgent);
  const readAgentState = () => {
    const found = agent();
    if (!found) return;
    const announced = found.attributes["lk.agent.state"];
    if (announced && AGENT_STATES.has(announced)) state = announced as AgentState;
    if (agentTimer !== null) clearTimeout(agentTimer);
    agentTimer = null;
  };

  const readStream = async (reader: TextStreamReader, identity: string, kind: "transcript" | "chat") => {
    const isLocal = identity === room.localParticipant.identity;
    const id = reader.info.attributes?.["lk.segment_id"] ?? reader.info.id;
    const messageKind: VoiceMessage["kind"] = kind === "chat" ? "chat" : isLocal ? "user_transcript" : "agent_transcript";
    let text = "";
    try {
      for await (const chunk of reader) {
        text += chunk;
        upsert({ id, timestamp: reader.info.timestamp, kind: messageKind, from: { isLocal, identity }, message: text });
      }
    } catch (error) {
      console.warn("[voice] A text stream ended early", error);
    }
  };

  room.registerTextStreamHandler(TRANSCRIPTION_TOPIC, (reader, info) => void readStream(reader, info.identity, "transcript"));
  room.registerTextStreamHandler(CHAT_TOPIC, (reader, info) => void readStream(reader, info.identity, "chat"));
  room
    .on(RoomEvent.ConnectionStateChanged, notify)
    .on(RoomEvent.ParticipantConnected, () => {
      readAgentState();
      notify();
    })
    .on(RoomEvent.ParticipantAttributesChanged, () => {
      readAgentState();
      notify();
    })
    .on(RoomEvent.ParticipantDisconnected, () => {
      if (!agent() && room.state === ConnectionState.Connected) state = "disconnected";
      notify();
    })
    .on(RoomEvent.Disconnected, () => {
      state = "disconnected";
      notify();
    })
    .on(RoomEvent.MediaDevicesError, (error) => emit({ type: "media-device-error", error }))
    .on(RoomEvent.EncryptionError, (error) => emit({ type: "encryption-error", error }));

  const voiceRoom: VoiceRoom = {
    registerRpcMethod(method: string, handler: (invocation: RpcInvocation) => Promise<string>) {
      room.registerRpcMethod(method, (data: RpcInvocationData) =>
        handler({ requestId: data.requestId, callerIdentity: data.callerIdentity, payload: data.payload, responseTimeout: data.responseTimeout }),
      );
    },
    unregisterRpcMethod(method: string) {
      room.unregisterRpcMethod(method);
    },
    remoteParticipant(identity: string) {
      const participant = room.remoteParticipants.get(identity);
      return participant ? { identity: participant.identity, isAgent: participant.isAgent } : undefined;
    },
  };

  return {
    room: voiceRoom,
    async start({ signal, microphoneEnabled }) {
      messages = [];
      state = "connecting";
      notify();
      const token = await tokenSource();
      if (signal.aborted) throw new DOMException("Voice startup cancelled", "AbortError");
      const onAbort = () => void room.disconnect();
      signal.addEventListener("abort", onAbort, { once: true });
      try {
        await room.connect(token.serverUrl, token.participantToken);
      } finally {
        signal.removeEventListener("abort", onAbort);
      }
      if (signal.aborted) {
        await room.disconnect();
        throw new DOMException("Voice startup cancelled", "AbortError");
      }
      await room.localParticipant.setMicrophoneEnabled(microphoneEnabled);
      state = agent() ? state : "initializing";
      readAgentState();
      if (!agent()) {
        // The agent is expected to join within the limit; otherwise it is marked as failed.
        agentTimer = setTimeout(() => {
          agentTimer = null;
          if (!agent()) {
            state = "failed";
            notify();
          }
        }, options.agentConnectTimeoutMs);
      }
      notify();
    },
    async end() {
      if (agentTimer !== null) clearTimeout(agentTimer);
      agentTimer = null;
      await room.disconnect();
    },
    async disconnectRoom() {
      await room.disconnect();
    },
    async setMicrophoneEnabled(enabled) {
      await room.localParticipant.setMicrophoneEnabled(enabled);
    },
    isConnected: () => room.state === ConnectionState.Connected,
    messages: () => messages,
    agentState: () => state,
    async sendChat(text) {
      const info = await room.localParticipant.sendText(text, { topic: CHAT_TOPIC });
      upsert({ id: info.id, timestamp: info.timestamp, kind: "chat", from: { isLocal: true, identity: room.localParticipant.identity }, message: text });
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    onRoomEvent(listener) {
      eventListeners.add(listener);
      return () => eventListeners.delete(listener);
    },
  };
}
