export const NOTE_PREVIEW_LENGTH = 120;

const INLINE = new Set(["text", "hardBreak", "mention", "emoji"]);

function isInline(node: unknown): boolean {
  return typeof node === "object" && node !== null && INLINE.has(String((node as { type?: unknown }).type));
}

function treeText(node: unknown): string {
  if (typeof node !== "object" || node === null) return "";
  const { type, text, content } = node as { type?: unknown; text?: unknown; content?: unknown };
  if (typeof text === "string") return text;
  if (type === "hardBreak") return " ";
  if (!Array.isArray(content)) return "";
  // Pieces of one line (text split by bold or a link) join as written; blocks join with a blank.
  return content.map(treeText).join(content.every(isInline) ? "" : " ");
}

const BLOCK_TAG = /<\/?(p|div|li|ul|ol|h[1-6]|blockquote|pre|br|tr|td|th)\b[^>]*>/gi;
const ENTITIES: Record<string, string> = { "&amp;": "&", "&lt;": "<", "&gt;": ">", "&quot;": '"', "&#39;": "'", "&nbsp;": " " };

function htmlText(html: string): string {
  return html
    .replace(BLOCK_TAG, " ")
    .replace(/<[^>]*>/g, "")
    .replace(/&(amp|lt|gt|quot|#39|nbsp);/g, (entity) => ENTITIES[entity] ?? entity);
}

/** The whole text of a note's body: the text of its document tree, or its HTML without tags. */
export function noteText(content: string): string {
  if (!content) return "";
  let tree: unknown;
  try {
    tree = JSON.parse(content);
  } catch {
    return htmlText(content);
  }
  return treeText(tree);
}

/**
 * The preview line of a note: its plain text on one line, at most 120 characters, cut after the
 * last whole word that fits (a single longer word is cut at the limit) and then marked with "…".
 */
export function notePreviewText(content: string): string {
  const text = noteText(content).replace(/\s+/g, " ").trim();
  const chars = Array.from(text);
  if (chars.length <= NOTE_PREVIEW_LENGTH) return text;
  const head = chars.slice(0, NOTE_PREVIEW_LENGTH + 1).join("");
  const lastBlank = head.lastIndexOf(" ");
  const cut = lastBlank > 0 ? head.slice(0, lastBlank) : chars.slice(0, NOTE_PREVIEW_LENGTH).join("");
  return `${cut.trimEnd()}…`;
}
