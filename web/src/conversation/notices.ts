// How the chat screen words what the conversation store reports.
import type { ConversationFailure } from "./conversation-store";
import type { TranslateFn } from "@/shell/i18n";

/** The failure's own words when it has some, else the screen's text for its key. */
export function failureWords(failure: ConversationFailure, t: TranslateFn): string {
  return failure.detail ?? t(failure.key);
}
