// A reply that streams in grows at its end, and re-rendering all of its Markdown for every delta
// costs more than the deltas' pace allows once it is a few screens long (parsing alone is about
// 12 ms for 4 KB). The text is cut into blocks that no later text can change, so that each is
// parsed and drawn once and only the rest is redone per delta.
//
// A top-level block is settled when a blank line and a whole line that the parser took as the
// start of the next block follow it: a blank line closes a paragraph or a table, and a list,
// quote or indented code that the next whole line does not continue is closed for good. After
// such a boundary the parser's state is that of a fresh document, so the text from there renders
// alone exactly as it does within the reply. The one exception is a definition ("[id]: url",
// "[^note]: text"), which applies to the whole reply: text that may hold one is not cut at all.
import { unified } from "unified";
import remarkParse from "remark-parse";
import remarkGfm from "remark-gfm";
import remarkMath from "remark-math";
import remarkCjkFriendly from "remark-cjk-friendly";

/** The Markdown a reply is written in, for its renderer and for the cut, which must read it alike. */
export const MARKDOWN_SYNTAX = [remarkGfm, [remarkMath, { singleDollarTextMath: true }], remarkCjkFriendly] as const;

/** Parses a text as a reply's Markdown. */
export const markdownParser = unified()
  .use(remarkParse)
  .use(MARKDOWN_SYNTAX as never);

interface Point {
  offset?: number;
}
interface TopLevelNode {
  position?: { start: Point; end: Point };
}

export interface MarkdownBlocks {
  /** The text these blocks were cut from. */
  readonly text: string;
  /** Leading blocks that later text cannot change, in order; with the rest they make up `text`. */
  readonly settled: readonly string[];
  /** Where the unsettled rest of `text` begins. */
  readonly settledLength: number;
  /** The last line ending the rest was parsed up to; a parse is only worth it after a new one. */
  readonly parsedThrough: number;
}

const EMPTY: MarkdownBlocks = { text: "", settled: [], settledLength: 0, parsedThrough: -1 };

// "[label]:" anywhere, in a container or not, may define a link or a footnote for all the text.
const MAY_DEFINE = /\]:/;

function lastLineEnding(text: string, before = text.length): number {
  return Math.max(text.lastIndexOf("\n", before - 1), text.lastIndexOf("\r", before - 1));
}

function lineEndingsIn(text: string): number {
  return text.replace(/\r\n/g, "\n").replace(/[^\n\r]/g, "").length;
}

/** The text's blocks, reusing `previous` when the text only grew since. */
export function settleMarkdownBlocks(previous: MarkdownBlocks | null, text: string): MarkdownBlocks {
  const state = previous && text.startsWith(previous.text) ? previous : EMPTY;
  if (MAY_DEFINE.test(text)) return { ...EMPTY, text };
  const lastEnding = lastLineEnding(text);
  if (lastEnding <= state.parsedThrough) return state.text === text ? state : { ...state, text };

  // Only whole lines are parsed: the start of a line can still change meaning ("2" becoming "2."
  // continues an ordered list, "|-" becoming "|-x" is no table's delimiter row).
  const base = state.settledLength;
  const rest = text.slice(base, lastEnding + 1);
  const nodes = (markdownParser.parse(rest) as { children: TopLevelNode[] }).children;
  const cuts: number[] = [];
  for (let i = 1; i < nodes.length; i++) {
    const end = nodes[i - 1].position?.end.offset;
    const start = nodes[i].position?.start.offset;
    if (end === undefined || start === undefined) continue;
    const lineStart = lastLineEnding(rest, start) + 1;
    const gap = rest.slice(end, lineStart);
    if (lineStart >= end && /^[ \t\n\r]*$/.test(gap) && lineEndingsIn(gap) >= 2) cuts.push(lineStart);
  }
  const settled = [...state.settled];
  let from = 0;
  for (const cut of cuts) {
    settled.push(rest.slice(from, cut));
    from = cut;
  }
  return { text, settled, settledLength: base + from, parsedThrough: lastEnding };
}
