// Verbs that act on the page as a whole: keys, frames, waits, scrolling, dialogs, screenshots.
import * as fs from "node:fs";
import * as path from "node:path";
import { echo, err, ok, VerbError } from "../result.js";
import { describeTarget } from "../session.js";
import { abortable, act, sleep, translate, waitFor, where } from "./act.js";
import { verb, type Verb } from "./types.js";

const press = verb<{ key: string }>({
  name: "press",
  usage: "press KEY (e.g. Enter, Tab, Control+a)",
  parse: (args) => (args.length === 1 ? ok({ key: args[0]! }) : err("usage: press KEY")),
  run: async (ctx, { key }) => {
    if (!key) throw new VerbError("press needs a key name (e.g. Enter, Tab, Control+a)");
    await ctx.session.requireNoDialog();
    const page = await ctx.session.page();
    const watch = ctx.session.dialogOpened(page);
    const pressed = page.keyboard.press(key).then(
      () => null,
      (e: unknown) => {
        if (e instanceof Error && /Unknown key/i.test(e.message)) throw new VerbError(`unknown key ${echo(key)}`);
        throw translate(e, "the key press");
      },
    );
    const dialog = watch.promise.then((d) => ({ type: d.type, message: d.message }));
    try {
      const opened = await abortable(Promise.race([pressed, dialog]), ctx.signal);
      return { key, ...(opened ? { dialog: opened } : {}), ...(await where(ctx)) };
    } finally {
      watch.cancel();
      pressed.catch(() => undefined);
    }
  },
});

const keyboard = verb<{ text: string }>({
  name: "keyboard",
  usage: "keyboard inserttext TEXT",
  parse: (args) => (args.length === 2 && args[0] === "inserttext" ? ok({ text: args[1]! }) : err("usage: keyboard inserttext TEXT")),
  run: async (ctx, { text }) => {
    await ctx.session.requireNoDialog();
    const page = await ctx.session.page();
    await abortable(page.keyboard.insertText(text), ctx.signal);
    return { inserted: text.length };
  },
});

const frame = verb<{ selector: string }>({
  name: "frame",
  usage: "frame SELECTOR | frame main",
  parse: (args) => (args.length === 1 ? ok({ selector: args[0]! }) : err("usage: frame SELECTOR | frame main")),
  run: async (ctx, { selector }) => {
    await ctx.session.requireNoDialog();
    if (selector.trim() === "main") {
      ctx.session.setFrame(null);
      const page = await ctx.session.page();
      return { frame: "main", url: page.url() };
    }
    if (!selector.trim()) throw new VerbError('frame needs a selector of an iframe, or "main"');
    const done = await act(ctx, selector, "attached", async (l) => {
      const handle = await l.elementHandle();
      const f = handle ? await handle.contentFrame() : null;
      await handle?.dispose();
      return f;
    });
    const f = done.result;
    if (!f) throw new VerbError(`${describeTarget(selector)} is not a frame`);
    ctx.session.setFrame(f);
    return { frame: f.name() || "child", url: f.url() };
  },
});

const wait = verb<{ ms: number | null; selector: string }>({
  name: "wait",
  usage: "wait MILLISECONDS | wait SELECTOR",
  parse: (args) => {
    if (args.length !== 1) return err("usage: wait MILLISECONDS | wait SELECTOR");
    const a = args[0]!;
    if (/^\d+$/.test(a)) {
      const ms = Number(a);
      return ms <= 600_000 ? ok({ ms, selector: "" }) : err("wait is limited to 600000 milliseconds");
    }
    if (!a.trim()) return err("wait needs milliseconds or a selector");
    return ok({ ms: null, selector: a });
  },
  run: async (ctx, { ms, selector }) => {
    if (ms !== null) {
      await sleep(ms, ctx.signal);
      return { waited: ms };
    }
    await ctx.session.requireNoDialog();
    const started = Date.now();
    const { locator } = await ctx.session.locate(selector);
    await waitFor(ctx, locator, "visible", started + ctx.timeout, describeTarget(selector));
    return { selector: selector.trim(), found: true, waited: Date.now() - started };
  },
});

const DIRECTIONS: Record<string, [number, number]> = { up: [0, -1], down: [0, 1], left: [-1, 0], right: [1, 0] };

const scroll = verb<{ dx: number; dy: number; direction: string; pixels: number }>({
  name: "scroll",
  usage: "scroll up|down|left|right [PIXELS]",
  parse: (args) => {
    if (args.length < 1 || args.length > 2) return err("usage: scroll up|down|left|right [PIXELS]");
    const dir = DIRECTIONS[args[0]!];
    if (!dir || !Object.hasOwn(DIRECTIONS, args[0]!)) return err("scroll direction must be up, down, left or right");
    let pixels = 300;
    if (args.length === 2) {
      if (!/^\d{1,7}$/.test(args[1]!)) return err("scroll pixels must be a whole number");
      pixels = Number(args[1]);
    }
    return ok({ dx: dir[0] * pixels, dy: dir[1] * pixels, direction: args[0]!, pixels });
  },
  run: async (ctx, { dx, dy, direction, pixels }) => {
    await ctx.session.requireNoDialog();
    const f = await ctx.session.currentFrame();
    const pos = await abortable(
      f.evaluate(
        ([x, y]) => {
          // Scroll the document, or else the largest scrollable element (apps that scroll a panel).
          const root = document.scrollingElement ?? document.documentElement;
          const before = [root.scrollLeft, root.scrollTop];
          window.scrollBy({ left: x!, top: y!, behavior: "instant" });
          if (root.scrollLeft === before[0] && root.scrollTop === before[1]) {
            let best: Element | null = null;
            let area = 0;
            for (const el of Array.from(document.querySelectorAll("*"))) {
              const st = getComputedStyle(el);
              const scrollable =
                (y !== 0 && el.scrollHeight > el.clientHeight && /(auto|scroll)/.test(st.overflowY)) ||
                (x !== 0 && el.scrollWidth > el.clientWidth && /(auto|scroll)/.test(st.overflowX));
              const a = el.clientWidth * el.clientHeight;
              if (scrollable && a > area) {
                best = el;
                area = a;
              }
            }
            best?.scrollBy({ left: x!, top: y!, behavior: "instant" });
          }
          return { x: Math.round(window.scrollX), y: Math.round(window.scrollY) };
        },
        [dx, dy] as const,
      ),
      ctx.signal,
    );
    return { direction, pixels, scrollX: pos.x, scrollY: pos.y };
  },
});

const dialog = verb<{ action: "accept" | "dismiss" | "status"; text: string | null }>({
  name: "dialog",
  usage: "dialog accept [TEXT] | dialog dismiss | dialog status",
  parse: (args) => {
    const [action, ...rest] = args;
    if (action === "accept" && rest.length <= 1) return ok({ action, text: rest[0] ?? null });
    if ((action === "dismiss" || action === "status") && rest.length === 0) return ok({ action, text: null });
    return err("usage: dialog accept [TEXT] | dialog dismiss | dialog status");
  },
  run: async (ctx, { action, text }) => {
    const page = await ctx.session.page();
    const pending = ctx.session.dialogs.get(page);
    if (action === "status") {
      return pending ? { open: true, type: pending.type, message: pending.message, defaultValue: pending.defaultValue } : { open: false };
    }
    if (!pending) throw new VerbError("no dialog is open");
    ctx.session.dialogs.delete(page);
    if (action === "accept") await pending.dialog.accept(text ?? undefined).catch(() => undefined);
    else await pending.dialog.dismiss().catch(() => undefined);
    return { [action === "accept" ? "accepted" : "dismissed"]: true, type: pending.type };
  },
});

const screenshot = verb<{ full: boolean }>({
  name: "screenshot",
  usage: "screenshot [--full]",
  parse: (args) => {
    if (args.length === 0) return ok({ full: false });
    if (args.length === 1 && args[0] === "--full") return ok({ full: true });
    return err("usage: screenshot [--full]");
  },
  run: async (ctx, { full }) => {
    await ctx.session.requireNoDialog();
    const page = await ctx.session.page();
    const dir = path.join(ctx.session.config.profile, "screenshots");
    fs.mkdirSync(dir, { recursive: true, mode: 0o700 });
    const stamp = new Date().toISOString().replace(/[:.]/g, "-");
    const file = path.join(dir, `${ctx.session.config.name}-${stamp}.png`);
    await abortable(page.screenshot({ path: file, fullPage: full, timeout: Math.max(ctx.timeout, 15_000) }), ctx.signal).catch(
      (e: unknown) => {
        throw translate(e, "the page");
      },
    );
    const { size } = fs.statSync(file);
    return { path: file, full, bytes: size, ...(await where(ctx)) };
  },
});

export const pageVerbs: Verb[] = [press, keyboard, frame, wait, scroll, dialog, screenshot];
