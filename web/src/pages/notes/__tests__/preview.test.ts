import { describe, expect, it } from "vitest";
import { notePreviewText } from "../preview";
import { sortNotes, type Note } from "../store";

const doc = (...content: unknown[]) => JSON.stringify({ type: "doc", content });
const paragraph = (...texts: string[]) => ({ type: "paragraph", content: texts.map((text) => ({ type: "text", text })) });

describe("note previews", () => {
  it.each([
    { name: "empty content", content: "", preview: "" },
    {
      name: "paragraphs joined with one blank, pieces of a line as written",
      content: doc(paragraph("Hello ", "wor", "ld"), paragraph("again")),
      preview: "Hello world again",
    },
    {
      name: "nested lists on one line",
      content: doc({
        type: "bulletList",
        content: [
          { type: "listItem", content: [paragraph("first item")] },
          { type: "listItem", content: [paragraph("second item")] },
        ],
      }),
      preview: "first item second item",
    },
    {
      name: "a document holding only an image",
      content: doc({ type: "image", attrs: { src: "data:image/png;base64,AAAA" } }),
      preview: "",
    },
    {
      name: "HTML with its tags stripped",
      content: "<p>Shopping <b>list</b></p><p>milk &amp; bread</p>",
      preview: "Shopping list milk & bread",
    },
    { name: "a lone < without its > kept", content: "a < b", preview: "a < b" },
    { name: "one long word cut at 120", content: doc(paragraph("x".repeat(200))), preview: `${"x".repeat(120)}…` },
    {
      name: "words cut after the last one that fits",
      content: doc(paragraph("word ".repeat(30))),
      preview: `${Array(24).fill("word").join(" ")}…`,
    },
    {
      name: "long HTML cut after stripping, never inside a tag",
      content: `<p>${"ab ".repeat(39)}<a href="https://example.org/long">link</a></p>`,
      preview: `${Array(39).fill("ab").join(" ")}…`,
    },
    { name: "exactly 120 characters kept whole", content: doc(paragraph("z".repeat(120))), preview: "z".repeat(120) },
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
