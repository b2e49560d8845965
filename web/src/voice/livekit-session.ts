// The room vendor's client SDK behind our voice session port. Transcripts arrive as text
// streams on "lk.transcription" (one segment per stream, growing chunk by chunk), typed chat on
// "lk.chat"; the agent announces its state in the participant attribute "lk.agent.state".
//
// This module is loaded on the first voice start only (see lazy-session.ts), so the SDK stays out
// of the shell's first chunk.
import {
  ConnectionState,
  createAudioAnalyser,
  Room,
  RoomEvent,
  RpcError as RoomRpcError,
  Track,
  type Participant,
  type RemoteTrack,
  type RpcInvocationData,
  type TextStreamReader,
  type TrackPublication,
} from "livekit-client";
import { RpcError as BridgeRpcError, type RpcInvocation } from "@/bridge";
import { loadDeviceChoices, saveDeviceChoice } from "./device-choices";
import { sameMediaState } from "./media-state";
import type {
  AgentState,
  VoiceMediaState,
  VoiceMessage,
  VoiceRoom,
  VoiceRoomEvent,
  VoiceSession,
  VoiceTokenSource,
  VoiceVideoTrack,
} from "./types";

const AGENT_STATES: ReadonlySet<string> = new Set(["initializing", "idle", "listening", "thinking", "speaking"]);
const CHAT_TOPIC = "lk.chat";
const TRANSCRIPTION_TOPIC = "lk.transcription";

export function createLiveKitVoiceSession(tokenSource: VoiceTokenSource, options: { agentConnectTimeoutMs: number }): VoiceSession {
  // Device choices outlive the session and the app: the room captures from them from the start.
  const choices = loadDeviceChoices();
  const room = new Room({
    adaptiveStream: true,
    dynacast: true,
    audioCaptureDefaults: choices.audioinput ? { deviceId: choices.audioinput } : undefined,
    videoCaptureDefaults: choices.videoinput ? { deviceId: choices.videoinput } : undefined,
  });
  const listeners = new Set<() => void>();
  const eventListeners = new Set<(event: VoiceRoomEvent) => void>();
  let messages: VoiceMessage[] = [];
  let state: AgentState = "disconnected";
  let agentTimer: ReturnType<typeof setTimeout> | null = null;
  let devicesRevision = 0;
  const videoTracks = new WeakMap<Track, VoiceVideoTrack>();
  const playing = new Map<RemoteTrack, HTMLMediaElement>();

  const videoOf = (publication: TrackPublication | undefined): VoiceVideoTrack | null => {
    const track = publication?.track;
    if (!publication || !track || publication.isMuted || track.kind !== Track.Kind.Video) return null;
    let ref = videoTracks.get(track);
    if (!ref) {
      ref = {
        id: track.sid ?? track.mediaStreamTrack.id,
        source: publication.source === Track.Source.ScreenShare ? "screen_share" : "camera",
        attach: (element) => void track.attach(element),
        detach: (element) => void track.detach(element),
      };
      videoTracks.set(track, ref);
    }
    return ref;
  };
  const readMedia = (): VoiceMediaState => {
    const local = room.localParticipant;
    return {
      microphoneEnabled: local.isMicrophoneEnabled,
      cameraEnabled: local.isCameraEnabled,
      screenShareEnabled: local.isScreenShareEnabled,
      localVideo: videoOf(local.getTrackPublication(Track.Source.ScreenShare)) ?? videoOf(local.getTrackPublication(Track.Source.Camera)),
      agentVideo: videoOf(agent()?.getTrackPublication(Track.Source.Camera)),
      activeDevices: {
        audioinput: room.getActiveDevice("audioinput") ?? choices.audioinput,
        videoinput: room.getActiveDevice("videoinput") ?? choices.videoinput,
      },
      devicesRevision,
    };
  };
  let media: VoiceMediaState | null = null;

  const notify = () => {
    const next = readMedia();
    if (!media || !sameMediaState(media, next)) media = next;
    for (const l of [...listeners]) l();
  };

  /** Measures one audio track at a time; a new track replaces the old analyser. */
  const levelMeter = () => {
    let current: { track: Track; volume: () => number; cleanup: () => Promise<void> } | null = null;
    const release = () => {
      void current?.cleanup().catch(() => {});
      current = null;
    };
    const read = (track: Track | undefined): number => {
      if (current && current.track !== track) release();
      if (!track) return 0;
      try {
        if (!current) {
          const { calculateVolume, cleanup } = createAudioAnalyser(track as Parameters<typeof createAudioAnalyser>[0]);
          current = { track, volume: calculateVolume, cleanup };
        }
        return Math.min(1, Math.max(0, current.volume()));
      } catch {
        return 0;
      }
    };
    return { read, release };
  };
  const microphoneMeter = levelMeter();
  const agentMeter = levelMeter();
  const liveAudio = (publication: TrackPublication | undefined) =>
    publication && !publication.isMuted && publication.track?.kind === Track.Kind.Audio ? publication.track : undefined;

  // The agent's voice: remote audio plays through elements of its own.
  const play = (track: RemoteTrack) => {
    if (track.kind !== Track.Kind.Audio || playing.has(track)) return;
    const element = track.attach();
    element.hidden = true;
    document.body.append(element);
    playing.set(track, element);
  };
  const stopPlaying = (track?: RemoteTrack) => {
    for (const [playingTrack, element] of [...playing]) {
      if (track && playingTrack !== track) continue;
      playingTrack.detach(element);
      element.remove();
      playing.delete(playingTrack);
    }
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
      stopPlaying();
      microphoneMeter.release();
      agentMeter.release();
      notify();
    })
    .on(RoomEvent.TrackSubscribed, (track) => {
      play(track);
      notify();
    })
    .on(RoomEvent.TrackUnsubscribed, (track) => {
      stopPlaying(track);
      // Measuring starts again on the next reading if the agent still has a track.
      agentMeter.release();
      notify();
    })
    .on(RoomEvent.LocalTrackPublished, notify)
    .on(RoomEvent.LocalTrackUnpublished, () => {
      microphoneMeter.release();
      notify();
    })
    .on(RoomEvent.TrackMuted, notify)
    .on(RoomEvent.TrackUnmuted, notify)
    .on(RoomEvent.ActiveDeviceChanged, notify)
    .on(RoomEvent.MediaDevicesChanged, () => {
      devicesRevision++;
      notify();
    })
    .on(RoomEvent.MediaDevicesError, (error) => emit({ type: "media-device-error", error }))
    .on(RoomEvent.EncryptionError, (error) => emit({ type: "encryption-error", error }));

  const voiceRoom: VoiceRoom = {
    registerRpcMethod(method: string, handler: (invocation: RpcInvocation) => Promise<string>) {
      room.registerRpcMethod(method, async (data: RpcInvocationData) => {
        try {
          return await handler({
            requestId: data.requestId,
            callerIdentity: data.callerIdentity,
            payload: data.payload,
            responseTimeout: data.responseTimeout,
          });
        } catch (failure) {
          // The SDK forwards only its own error class to the caller and turns anything else into
          // its generic application error, so the bridge's refusals change class here.
          if (failure instanceof BridgeRpcError) throw new RoomRpcError(failure.code, failure.message);
          throw failure;
        }
      });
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
      notify();
    },
    async setCameraEnabled(enabled) {
      await room.localParticipant.setCameraEnabled(enabled);
      notify();
    },
    async setScreenShareEnabled(enabled) {
      await room.localParticipant.setScreenShareEnabled(enabled, { audio: false });
      notify();
    },
    async listDevices(kind, requestPermissions) {
      const devices = await Room.getLocalDevices(kind, requestPermissions);
      return devices.map((d) => ({ deviceId: d.deviceId, label: d.label }));
    },
    async switchActiveDevice(kind, deviceId) {
      const switched = await room.switchActiveDevice(kind, deviceId);
      if (!switched) throw new Error(`Could not switch to the device ${deviceId}`);
      choices[kind] = deviceId;
      saveDeviceChoice(kind, deviceId);
      notify();
    },
    media: () => (media ??= readMedia()),
    microphoneLevel: () => microphoneMeter.read(liveAudio(room.localParticipant.getTrackPublication(Track.Source.Microphone))),
    agentAudioLevel: () => agentMeter.read(liveAudio([...(agent()?.audioTrackPublications.values() ?? [])].find((p) => liveAudio(p)))),
    isConnected: () => room.state === ConnectionState.Connected,
    messages: () => messages,
    agentState: () => state,
    async sendChat(text) {
      const info = await room.localParticipant.sendText(text, { topic: CHAT_TOPIC });
      upsert({
        id: info.id,
        timestamp: info.timestamp,
        kind: "chat",
        from: { isLocal: true, identity: room.localParticipant.identity },
        message: text,
      });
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
