// Pure helpers over conversations, messages and tool activity.
import type { Conversation, ToolActivity } from "../types";

const TITLE_LIMIT = 52;

/** A conversation's first title, made from the user's first message; cut between code points. */
export function conversationTitleFromText(text: string): string {
  const collapsed = text.replace(/\s+/g, " ").trim();
  const codePoints = Array.from(collapsed);
  if (codePoints.length <= TITLE_LIMIT) return collapsed;
  return `${codePoints
    .slice(0, TITLE_LIMIT - 1)
    .join("")
    .trimEnd()}…`;
}

export function sortByUpdate(conversations: Conversation[]): Conversation[] {
  const time = (c: Conversation) => Date.parse(c.updatedAt) || 0;
  return [...conversations].sort((a, b) => time(b) - time(a));
}

const KEPT_FIELDS = ["title", "stage", "detail", "input", "output", "error"] as const;

/** Adds a tool or lays an update over the entry with its id; absent fields keep what was known. */
export function mergeToolActivity(tools: ToolActivity[], tool: ToolActivity): ToolActivity[] {
  const index = tools.findIndex((entry) => entry.id === tool.id);
  if (index === -1) return [...tools, tool];
  const previous = tools[index];
  const merged: ToolActivity = { ...previous, ...tool };
  for (const field of KEPT_FIELDS) {
    if (tool[field] === undefined && previous[field] !== undefined) (merged as unknown as Record<string, unknown>)[field] = previous[field];
  }
  const next = [...tools];
  next[index] = merged;
  return next;
}

const STOPPED_DETAIL = "Stopped; an action already in progress may finish its current step.";
/** The same words the service stores for a reply whose connection closed early. */
export const CUT_TEXT = "The connection closed early.";

export function stopTools(tools: ToolActivity[]): ToolActivity[] {
  return tools.map((tool) =>
    tool.status === "pending" || tool.status === "running" ? { ...tool, status: "stopped", detail: STOPPED_DETAIL } : tool,
  );
}

export function isAbortError(error: unknown): boolean {
  return typeof error === "object" && error !== null && (error as { name?: unknown }).name === "AbortError";
}

/** The id set without `id`; the same object when it had none, so subscribers see no change. */
export function without<T extends Record<string, true>>(set: T, id: string): T {
  if (!(id in set)) return set;
  const next = { ...set };
  delete next[id];
  return next;
}
