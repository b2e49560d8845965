import { getSchema, type JSONContent } from "@tiptap/core";
import { editorExtensions } from "../editor/extensions";
import { noteText } from "./preview";

let schema: ReturnType<typeof getSchema> | undefined;

function escapeHtml(text: string): string {
  return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");
}

export const DAMAGED_NOTE_CONTENT_KEY = "ulmio:notes:damaged-content";

/**
 * What the editor opens for a stored body: the parsed document tree, the raw text of a body that is not
 * JSON (read as HTML), or for a tree the editor cannot load, its text, with the stored body kept aside
 * so that the next save does not erase it.
 */
export function editorValueOf(noteId: string, content: string): JSONContent | string | undefined {
  if (!content) return undefined;
  let tree: unknown;
  try {
    tree = JSON.parse(content);
  } catch {
    return content;
  }
  try {
    schema ??= getSchema(editorExtensions(""));
    schema.nodeFromJSON(tree).check();
    return tree as JSONContent;
  } catch (error) {
    console.error("[notes] a note's body could not be loaded", error);
    try {
      const kept = JSON.parse(localStorage.getItem(DAMAGED_NOTE_CONTENT_KEY) ?? "{}") as Record<string, string>;
      kept[noteId] = content;
      localStorage.setItem(DAMAGED_NOTE_CONTENT_KEY, JSON.stringify(kept));
    } catch {
      // Keeping it aside is best effort; the text below still reaches the editor.
    }
    const text = typeof tree === "object" && tree !== null ? noteText(content) : String(tree);
    return text ? `<p>${escapeHtml(text)}</p>` : undefined;
  }
}
