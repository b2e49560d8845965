export const NOTE_PREVIEW_LENGTH = 120;

function treeText(node: unknown): string {
  if (typeof node !== "object" || node === null) return "";
  const { text, content } = node as { text?: unknown; content?: unknown };
  if (typeof text === "string") return text;
  if (Array.isArray(content)) return content.map(treeText).join(" ");
  return "";
}

/** The preview line of a note: the text of its document tree, or its HTML without tags, cut to 120. */
export function notePreviewText(content: string): string {
  if (!content) return "";
  let tree: unknown;
  try {
    tree = JSON.parse(content);
  } catch {
    return content.replace(/<[^>]*>/g, "").slice(0, NOTE_PREVIEW_LENGTH);
  }
  return treeText(tree).slice(0, NOTE_PREVIEW_LENGTH);
}
