// The chat's records in the form the web UI uses, whatever shape the service sent.

export interface Conversation {
  id: string;
  projectId?: string;
  title: string;
  createdAt: string;
  updatedAt: string;
  lastMessagePreview?: string;
  messageCount?: number;
}

export interface Project {
  id: string;
  name: string;
  createdAt: string;
  updatedAt: string;
}

export type ToolStatus = "pending" | "running" | "complete" | "error" | "stopped";

export interface ToolActivity {
  id: string;
  name: string;
  title?: string;
  status: ToolStatus;
  stage?: string;
  detail?: string;
  input?: unknown;
  output?: unknown;
  error?: string;
}

export interface ChatAttachment {
  name: string;
  path: string;
  mimeType?: string;
  size?: number;
}

export type ChatRole = "user" | "assistant" | "system" | "tool";
export type MessageStatus = "pending" | "streaming" | "complete" | "error" | "stopped";
export type RequestedModel = "auto" | "vexa" | "brond";
export type ReasoningEffort = "none" | "low" | "medium" | "high" | "xhigh" | "max";

export interface ChatMessage {
  id: string;
  serverId?: string;
  conversationId: string;
  role: ChatRole;
  content: string;
  attachments: ChatAttachment[];
  reasoning?: string;
  tools: ToolActivity[];
  status: MessageStatus;
  model?: string;
  requestedModel?: RequestedModel;
  reasoningEffort?: ReasoningEffort;
  createdAt: string;
  error?: string;
  runId?: string;
}

export type ChatStreamEvent =
  | { type: "start"; runId?: string; messageId?: string; conversationId?: string }
  | { type: "model"; model: string; label?: string }
  | { type: "text_delta"; delta: string }
  | { type: "reasoning_delta"; delta: string }
  | { type: "tool_call" | "tool_update" | "tool_result"; tool: ToolActivity }
  | { type: "finish"; message?: ChatMessage; title?: string }
  | { type: "error"; message: string; code?: string };

export interface ChatSendRequest {
  content: string;
  clientMessageId: string;
  model: string;
  reasoning: string;
  language?: string;
  answerStyle?: string;
  attachments: ChatAttachment[];
}
