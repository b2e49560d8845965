export { ChatScreen, type ChatScreenProps } from "./chat-screen";
export type { ChatLocation, ChatRoute } from "./route";
export { configureChatPorts, type ChatPorts, type FileDropEvent } from "./ports";
export { useChatSettingsStore } from "./settings";
export * from "./client";
export { readChatStream, toChatStreamEvent } from "./stream";
export type * from "./types";
