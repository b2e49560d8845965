export { VoiceSessionController, START_LIMIT_MS, AGENT_CONNECT_TIMEOUT_MS, type VoiceControllerPorts } from "./controller";
export { VoiceTranscriptSync, type VoiceMessagePayload } from "./transcript-sync";
export type { AgentControls } from "./agent-control-bar";
export { useVoiceSessionController, useVoiceTranscriptSync, useVoiceSessionSnapshot, useVoiceMedia } from "./use-voice-session";
export { configureVoicePorts, type VoicePorts } from "./ports";
export { requestVoiceToken } from "./token";
export type * from "./types";
