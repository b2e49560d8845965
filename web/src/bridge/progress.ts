// The agent's progress reports ("browser:progress", "computer:progress") become window events
// that the conversation shows as tool activities.
import { emitWindowEvent, type AgentProgress } from "@/shell/window-events";

export const AGENT_PROGRESS_EVENT = "ulmio:agent-progress";
export type AgentProgressEvent = AgentProgress;

const textOf = (value: unknown, limit: number): string | undefined => (typeof value === "string" ? value.slice(0, limit) : undefined);

export function publishAgentProgress(kind: "browser" | "computer", report: Record<string, unknown>): AgentProgressEvent {
  const event: AgentProgressEvent = {
    kind,
    stage: textOf(report.stage, 80) ?? "working",
    detail: textOf(report.detail, 300) ?? "",
  };
  const conversationId = textOf(report.conversation_id, 64);
  const runId = textOf(report.run_id, 64);
  if (conversationId !== undefined) event.conversationId = conversationId;
  if (runId !== undefined) event.runId = runId;
  console.log(`[${kind} progress]`, event.stage);
  emitWindowEvent(AGENT_PROGRESS_EVENT, event);
  return event;
}
