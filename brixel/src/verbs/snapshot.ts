// The accessibility-tree listing of the page, and its difference from the previous one.
import { echo, err, ok, type Result } from "../result.js";
import type { StoredSnapshot } from "../session.js";
import { abortable, titleOf, translate, waitFor } from "./act.js";
import { diffLines } from "../diff.js";
import { verb, type Verb, type VerbContext } from "./types.js";

interface SnapshotParams {
  interactive: boolean;
  urls: boolean;
  compact: boolean;
  depth: number | null;
  selector: string | null;
}

const MAX_DEPTH = 100;

export function parseSnapshotArgs(args: string[]): Result<SnapshotParams> {
  const p: SnapshotParams = { interactive: false, urls: false, compact: false, depth: null, selector: null };
  for (let i = 0; i < args.length; i++) {
    const a = args[i]!;
    switch (a) {
      case "-i":
      case "--interactive":
        p.interactive = true;
        break;
      case "-u":
      case "--urls":
        p.urls = true;
        break;
      case "-c":
      case "--compact":
        p.compact = true;
        break;
      case "-d":
      case "--depth": {
        const v = args[++i];
        if (v === undefined || !/^\d{1,3}$/.test(v) || Number(v) < 1 || Number(v) > MAX_DEPTH) {
          return err(`snapshot ${a} needs a depth from 1 to ${MAX_DEPTH}`);
        }
        p.depth = Number(v);
        break;
      }
      case "-s":
      case "--selector": {
        const v = args[++i];
        if (v === undefined) return err(`snapshot ${a} needs a selector`);
        p.selector = v;
        break;
      }
      default:
        return err(`unknown snapshot option ${echo(a)}; use -i, -u, -c, -d DEPTH, -s SELECTOR`);
    }
  }
  return ok(p);
}

async function take(ctx: VerbContext, p: SnapshotParams): Promise<{ stored: StoredSnapshot; data: Record<string, unknown> }> {
  await ctx.session.requireNoDialog();
  const frame = await ctx.session.currentFrame();
  let root = null;
  // An empty selector means the whole page, like no selector.
  if (p.selector !== null && p.selector.trim()) {
    const { locator } = await ctx.session.locate(p.selector);
    await waitFor(ctx, locator, "attached", Date.now() + ctx.timeout, `snapshot root ${echo(p.selector.trim())}`);
    root = locator;
  }
  const opts = { interactive: p.interactive, urls: p.urls, compact: p.compact, depth: p.depth };
  const result = await abortable(ctx.session.snapshot(frame, root, opts), ctx.signal).catch((e: unknown) => {
    throw translate(e, "the page");
  });
  const page = frame.page();
  const stored: StoredSnapshot = { text: result.text, ...opts, selector: p.selector };
  ctx.session.lastSnapshot = stored;
  const data = {
    snapshot: result.text || "(no content)",
    refs: result.refs,
    url: page.url(),
    title: await titleOf(page),
    elements: result.elements,
    ...(page.mainFrame() !== frame ? { frame: frame.url() } : {}),
  };
  return { stored, data };
}

const snapshot = verb<SnapshotParams>({
  name: "snapshot",
  usage: "snapshot [-i] [-u] [-c] [-d DEPTH] [-s SELECTOR]",
  parse: parseSnapshotArgs,
  run: async (ctx, p) => (await take(ctx, p)).data,
});

const diff = verb<{ selector: string | null }>({
  name: "diff",
  usage: "diff snapshot [--selector SELECTOR]",
  parse: (args) => {
    if (args[0] !== "snapshot") return err("usage: diff snapshot [--selector SELECTOR]");
    if (args.length === 1) return ok({ selector: null });
    if (args.length === 3 && (args[1] === "--selector" || args[1] === "-s")) return ok({ selector: args[2]! });
    return err("usage: diff snapshot [--selector SELECTOR]");
  },
  run: async (ctx, { selector }) => {
    const before = ctx.session.lastSnapshot;
    // Compare like with like: the options of the previous snapshot, unless a selector is given.
    const params: SnapshotParams = before
      ? {
          interactive: before.interactive,
          urls: before.urls,
          compact: before.compact,
          depth: before.depth,
          selector: selector ?? before.selector,
        }
      : { interactive: false, urls: false, compact: false, depth: null, selector };
    const { stored, data } = await take(ctx, params);
    const d = diffLines(before?.text ?? "", stored.text);
    return {
      diff: d.text,
      changed: d.added + d.removed > 0,
      added: d.added,
      removed: d.removed,
      baseline: before === null,
      url: data.url,
      title: data.title,
    };
  },
});

export const snapshotVerbs: Verb[] = [snapshot, diff];
