// A voice session that loads the room SDK on its first start. The shell holds the session from
// its first drawing, but the SDK is large and most runs never start a voice session; until the
// first start this stands in with an idle, disconnected session.
import { NO_MEDIA } from "./media-state";
import type { VoiceRoom, VoiceRoomEvent, VoiceSession, VoiceSessionFactory } from "./types";

const NO_MESSAGES: readonly [] = [];

export function createLazyVoiceSession(load: () => Promise<VoiceSessionFactory>): VoiceSessionFactory {
  return (tokenSource, options) => {
    const listeners = new Set<() => void>();
    const eventListeners = new Set<(event: VoiceRoomEvent) => void>();
    let inner: VoiceSession | null = null;
    let loading: Promise<VoiceSession> | null = null;

    const loaded = (): Promise<VoiceSession> => {
      loading ??= load().then(
        (factory) => {
          const session = factory(tokenSource, options);
          session.subscribe(() => {
            for (const l of [...listeners]) l();
          });
          session.onRoomEvent((event) => {
            for (const l of [...eventListeners]) l(event);
          });
          inner = session;
          for (const l of [...listeners]) l();
          return session;
        },
        (error: unknown) => {
          // A failed load (for instance a chunk that could not be read) is tried again next start.
          loading = null;
          throw error;
        },
      );
      return loading;
    };

    const room: VoiceRoom = {
      registerRpcMethod(method, handler) {
        if (!inner) throw new Error("The voice room is not loaded");
        inner.room.registerRpcMethod(method, handler);
      },
      unregisterRpcMethod(method) {
        inner?.room.unregisterRpcMethod(method);
      },
      remoteParticipant: (identity) => inner?.room.remoteParticipant(identity),
    };

    return {
      room,
      async start(startOptions) {
        const session = await loaded();
        if (startOptions.signal.aborted) throw new DOMException("Voice startup cancelled", "AbortError");
        await session.start(startOptions);
      },
      end: async () => inner?.end(),
      disconnectRoom: async () => inner?.disconnectRoom(),
      async setMicrophoneEnabled(enabled) {
        if (inner || enabled) await (await loaded()).setMicrophoneEnabled(enabled);
      },
      async setCameraEnabled(enabled) {
        if (inner || enabled) await (await loaded()).setCameraEnabled(enabled);
      },
      async setScreenShareEnabled(enabled) {
        if (inner || enabled) await (await loaded()).setScreenShareEnabled(enabled);
      },
      listDevices: async (kind, requestPermissions) => (await loaded()).listDevices(kind, requestPermissions),
      switchActiveDevice: async (kind, deviceId) => (await loaded()).switchActiveDevice(kind, deviceId),
      media: () => inner?.media() ?? NO_MEDIA,
      microphoneLevel: () => inner?.microphoneLevel() ?? 0,
      agentAudioLevel: () => inner?.agentAudioLevel() ?? 0,
      isConnected: () => inner?.isConnected() ?? false,
      messages: () => inner?.messages() ?? NO_MESSAGES,
      agentState: () => inner?.agentState() ?? "disconnected",
      sendChat: async (text) => (await loaded()).sendChat(text),
      subscribe(listener) {
        listeners.add(listener);
        return () => listeners.delete(listener);
      },
      onRoomEvent(listener) {
        eventListeners.add(listener);
        return () => eventListeners.delete(listener);
      },
    };
  };
}
