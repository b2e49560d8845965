import type { VoiceMediaState } from "./types";

export const NO_MEDIA: VoiceMediaState = {
  microphoneEnabled: false,
  cameraEnabled: false,
  screenShareEnabled: false,
  localVideo: null,
  agentVideo: null,
  activeDevices: {},
  devicesRevision: 0,
};

/** Whether two readings show the same thing, so that the view keeps its snapshot. */
export function sameMediaState(a: VoiceMediaState, b: VoiceMediaState): boolean {
  return (
    a.microphoneEnabled === b.microphoneEnabled &&
    a.cameraEnabled === b.cameraEnabled &&
    a.screenShareEnabled === b.screenShareEnabled &&
    a.localVideo === b.localVideo &&
    a.agentVideo === b.agentVideo &&
    a.activeDevices.audioinput === b.activeDevices.audioinput &&
    a.activeDevices.videoinput === b.activeDevices.videoinput &&
    a.devicesRevision === b.devicesRevision
  );
}
