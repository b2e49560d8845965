// Errors as values at module boundaries; `VerbError` carries a text that is safe to show.

export type Result<T> = { ok: true; value: T } | { ok: false; error: string };

export const ok = <T>(value: T): Result<T> => ({ ok: true, value });
export const err = <T = never>(error: string): Result<T> => ({ ok: false, error });

/** A failure whose message is written for the caller (never page text). */
export class VerbError extends Error {}

// The caller treats these phrases as "the browser is missing", so no echoed text may carry them.
const RESERVED = ["chrome not found", "no chrome installed", "brixel install"];

// Characters that JSON leaves as they are but that change how a line of text reads: DEL, the
// C1 controls, the line and paragraph separators, bidi and other invisible format characters.
// The application escapes the same set in its own error texts.
const INVISIBLE = /[\u007f-\u009f\u00ad\u061c\u180e\u200b-\u200f\u2028-\u202e\u2060-\u206f\ufeff\ufff9-\ufffb]/g;

/** Quotes user-given text for an error message, cut short and never carrying a reserved phrase. */
export function echo(text: string): string {
  const lower = text.toLowerCase();
  if (RESERVED.some((p) => lower.includes(p))) return "(given text)";
  const quoted = JSON.stringify(text.length > 120 ? text.slice(0, 117) + "..." : text);
  return quoted.replace(INVISIBLE, (c) => `\\u{${c.codePointAt(0)!.toString(16)}}`);
}

/** Turns any thrown value into a message that never carries page text or a reserved phrase. */
export function safeMessage(e: unknown): string {
  if (e instanceof VerbError) return e.message;
  const raw = e instanceof Error ? e.message : String(e);
  // Library messages may quote page content after their first line (call logs, element dumps).
  let first = raw
    .split("\n")[0]!
    .replace(/^[a-zA-Z.]+: /, "")
    .replace(/^Error: /, "")
    .trim();
  first = first.replace(/<[^>]*>/g, "<…>");
  if (first.length > 200) first = first.slice(0, 197) + "...";
  const lower = first.toLowerCase();
  if (!first || RESERVED.some((p) => lower.includes(p))) return "browser action failed";
  return first;
}
