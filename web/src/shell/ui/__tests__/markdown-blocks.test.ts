import { describe, expect, it } from "vitest";
import { markdownParser, settleMarkdownBlocks, type MarkdownBlocks } from "../markdown-blocks";

/** The document's top-level nodes without their positions: what the renderer draws. */
function structure(text: string): unknown[] {
  const strip = (value: unknown): unknown => {
    if (Array.isArray(value)) return value.map(strip);
    if (value && typeof value === "object") {
      return Object.fromEntries(
        Object.entries(value)
          .filter(([key]) => key !== "position")
          .map(([key, inner]) => [key, strip(inner)]),
      );
    }
    return value;
  };
  return strip((markdownParser.parse(text) as { children: unknown[] }).children) as unknown[];
}

// Texts where the start of a line, a later line or a blank line changes what came before.
const TRICKY: Record<string, string> = {
  "ordered list continued after a blank line": "1. one\n\n2. two\n\n2 apples\n\n3) three\n\nend\n",
  "table right after a paragraph": "intro\n| a | b |\n|---|---|\n| 1 | 2 |\n\nafter\n",
  "delimiter row that turns out not to be one": "| a |\n|---|x\n\npara\n\n| c |\n| - |\n",
  "setext headings and a lone dash": "Title\n=====\n\nSub\n---\n\ntext\n-\n\nFoo\n- \n\nbar\n",
  "fenced code with blank lines, one left open": "```js\nlet a = 1;\n\n\nlet b;\n```\n\nafter\n\n~~~\nopen\n\nstill\n",
  "indented code across blank lines": "    code 1\n\n    code 2\n\n  para\n\n    code\n\n\n    again\n",
  "quotes and lazy lines": "> q1\n\n> q2\nlazy\n\nplain\n>\n\n> > deep\n\nout\n",
  "loose and nested lists": "- a\n\n  continued\n\n- b\n  - c\n\n    deep\n\n* other\n\n+ third\n\n  end of third\n\nend\n",
  "HTML blocks with blank lines": "<!-- note\n\nstill comment\n-->\n\nafter\n\n<div>\n\n*x*\n</div>\n\n<pre>\n\nkept\n</pre>\n",
  "math blocks, one left open": "$$\nx^2\n\ny\n$$\n\ntext $a$ and $$b$$\n\n$$\nopen\n\nmore\n",
  "headings and rules": "# h\npara\n\n***\n\n## h2\n\n___\n- - -\n\n#not a heading\n\n#\n",
  "emphasis across a blank line": "**bold\n\nnot bold**\n\n_a\nb_\n",
  "ordered list that cannot interrupt a paragraph": "para\n3. a\n\n1. b\n\n  1. c\n",
  "Windows line endings": "para\r\n\r\n- a\r\n\r\n- b\r\n\r\nend\r\n\r\n```\r\ncode\r\n\r\n```\r\n",
  "old Mac line endings": "para\r\rnext\r\r- x\r\r  y\r\rz\r",
  tabs: "-\ta\n\n\tcode?\n\n\tmore\n\n>\tq\n\nend\n",
  "CJK emphasis": "**「強調」**の後\n\n*日本語*です\n\n- 項目\n\n終わり\n",
  "link reference definition": "see [x][r] and [y]\n\npara\n\n[r]: https://example.com\n\n> [y]: https://example.org\n\nend\n",
  footnote: "note[^1] here\n\npara\n\n[^1]: the foot\n\n    more of it\n\nafter\n",
};

function check(text: string, blocks: MarkdownBlocks) {
  const rest = text.slice(blocks.settledLength);
  expect(blocks.text).toBe(text);
  expect(blocks.settled.join("") + rest).toBe(text);
  const cut = [...blocks.settled, rest].flatMap(structure);
  expect(cut, JSON.stringify({ text, settled: blocks.settled })).toEqual(structure(text));
}

function streamTo(text: string, ends: number[]): MarkdownBlocks {
  let blocks: MarkdownBlocks | null = null;
  for (const end of [...ends.filter((at) => at > 0 && at < text.length), text.length]) {
    blocks = settleMarkdownBlocks(blocks, text.slice(0, end));
    check(text.slice(0, end), blocks);
  }
  return blocks!;
}

/** Streams the text in deltas of 1 to `longest` characters (1 = every character), checking each step. */
function stream(text: string, longest: number, seed: number): MarkdownBlocks {
  let random = seed;
  const ends: number[] = [];
  for (let end = 0; end < text.length;) {
    random = (random * 1103515245 + 12345) % 2147483648;
    end += 1 + (random % longest);
    ends.push(end);
  }
  return streamTo(text, ends);
}

/** Streams the text in deltas that each end `into` characters into a line. */
function streamIntoLines(text: string, into: number): MarkdownBlocks {
  const ends = [...text.matchAll(/\r\n|\r|\n/g)].map((ending) => ending.index + ending[0].length + into);
  return streamTo(text, ends);
}

describe("settleMarkdownBlocks", () => {
  it.each(Object.entries(TRICKY))("cuts %s only where it renders alike, whatever the deltas", (_name, text) => {
    stream(text, 1, 0);
    for (const into of [1, 2, 3]) streamIntoLines(text, into);
    for (const seed of [1, 2, 3, 4]) stream(text, 12, seed);
  });

  it("cuts the tricky texts streamed one after another", () => {
    const text = Object.values(TRICKY)
      .filter((part) => !part.includes("]:"))
      .join("\n");
    for (const seed of [1, 2]) expect(stream(text, 40, seed).settled.length).toBeGreaterThan(10);
  });

  it("leaves only the last block to redo in a long reply", () => {
    const section = (i: number) =>
      `## Step ${i}\n\nFirst **look** at what is there.\n\n1. Open the folder.\n2. Move them.\n   - keep the originals\n\n` +
      "```sh\nfind ~/trips -name '*.pdf'\n```\n\n| file | kept |\n|---|---|\n| a.pdf | yes |\n\n> When in doubt, ask.\n";
    const text = Array.from({ length: 6 }, (_, i) => section(i + 1)).join("\n") + "\nThat is all.";
    let blocks: MarkdownBlocks | null = null;
    for (const word of text.split(/(?<= )/)) blocks = settleMarkdownBlocks(blocks, (blocks?.text ?? "") + word);
    check(text, blocks!);
    expect(text.length - blocks!.settledLength).toBeLessThan(80);
  });

  it("starts again when the text is replaced rather than grown, and never cuts a text that may define", () => {
    const first = settleMarkdownBlocks(null, "one\n\ntwo\n\nthree\n");
    expect(first.settled).toEqual(["one\n\n", "two\n\n"]);
    const replaced = settleMarkdownBlocks(first, "other\n\nthen\n");
    expect(replaced.settled).toEqual(["other\n\n"]);
    check("other\n\nthen\n", replaced);
    const defining = settleMarkdownBlocks(replaced, "other\n\nthen\n\n[a]: https://example.com\n\nlast\n");
    expect(defining.settled).toEqual([]);
    expect(defining.settledLength).toBe(0);
  });

  it("returns the same blocks while no line ends", () => {
    const a = settleMarkdownBlocks(null, "one\n\ntwo\n\nthr");
    const b = settleMarkdownBlocks(a, "one\n\ntwo\n\nthree");
    expect(b.settled).toBe(a.settled);
    expect(b.text).toBe("one\n\ntwo\n\nthree");
  });
});
