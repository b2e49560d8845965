import { describe, expect, it } from "vitest";
import { notePreviewText } from "../preview";
import { sortNotes, type Note } from "../store";

const doc = (...content: unknown[]) => JSON.stringify({ type: "doc", content });
const paragraph = (...texts: string[]) => ({ type: "paragraph", content: texts.map((text) => ({ type: "text", text })) });

describe("note previews", () => {
  it.each([
    { name: "empty content", content: "", preview: "" },
    {
      name: "paragraphs and pieces joined with one blank",
      content: doc(paragraph("Hello", "world"), paragraph("again")),
      preview: "Hello world again",
    },
    {
      name: "a document holding only an image",
      content: doc({ type: "image", attrs: { src: "data:image/png;base64,AAAA" } }),
      preview: "",
    },
    { name: "HTML with its tags stripped", content: "<p>Shopping <b>list</b></p>", preview: "Shopping list" },
    { name: "a lone < without its > kept", content: "a < b", preview: "a < b" },
    { name: "a long text cut to 120", content: doc(paragraph("x".repeat(200))), preview: "x".repeat(120) },
    { name: "long HTML cut to 120 after stripping", content: `<p>${"y".repeat(130)}</p>`, preview: "y".repeat(120) },
  ])("$name", ({ content, preview }) => {
    expect(notePreviewText(content)).toBe(preview);
  });
});

describe("sorted notes", () => {
  const note = (id: string, updatedAt: string): Note => ({ id, title: id, content: "", createdAt: updatedAt, updatedAt });
  it("puts the latest change first; equal instants keep store order", () => {
    const notes = [note("a", "2026-12-01T10:00:00.000Z"), note("b", "2026-12-02T10:00:00.000Z"), note("c", "2026-12-01T10:00:00.000Z")];
    expect(sortNotes(notes).map((n) => n.id)).toEqual(["b", "a", "c"]);
  });
});
