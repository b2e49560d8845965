export const NOTE_PREVIEW_LENGTH = 120;

function treeText(node: unknown): string {
  if (typeof node !== "object" || node === null) return "";
  const { text, content } = node as { text?: unknown; content?: unknown };
  if (typeof text === "string") return text;
  if (Array.isArray(content)) return content.map(treeText).join(" ");
  return "";
}

/** The whole text of a note's body: the text of its document tree, or its HTML without tags. */
export function noteText(content: string): string {
  if (!content) return "";
  let tree: unknown;
  try {
    tree = JSON.parse(content);
  } catch {
    return content.replace(/<[^>]*>/g, "");
  }
  return treeText(tree);
}

/** The preview line of a note: its text cut to 120 UTF-16 code units. */
export function notePreviewText(content: string): string {
  return noteText(content).slice(0, NOTE_PREVIEW_LENGTH);
}
