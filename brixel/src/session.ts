// The browser a daemon keeps: its pages (tabs), the current frame, open dialogs and snapshot refs.
import { createRequire } from "node:module";
import * as path from "node:path";
import type { BrowserContext, Dialog, Frame, Locator, Page } from "playwright-core";
import { refEngineSource, snapshotScript, type PageRuntime, type SnapshotOptions, type SnapshotResult } from "./page/runtime.js";
import { echo, VerbError } from "./result.js";

type Playwright = typeof import("playwright-core");

declare const BRIXEL_PLAYWRIGHT_FROM: string | undefined;

let playwright: Promise<Playwright> | null = null;
function loadPlaywright(): Promise<Playwright> {
  playwright ??= (async () => {
    // The bundle leaves playwright-core outside; it is found from the build's recorded place.
    const from =
      typeof BRIXEL_PLAYWRIGHT_FROM === "string" && BRIXEL_PLAYWRIGHT_FROM ? BRIXEL_PLAYWRIGHT_FROM : path.join(__dirname, "package.json");
    const pw = createRequire(from)("playwright-core") as Playwright;
    // Refs are addressed through a selector engine of our own, which must exist before a browser starts.
    await pw.selectors.register("brixel-ref", { content: refEngineSource() });
    return pw;
  })();
  return playwright;
}

export const CHROMIUM_FLAGS = [
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

export interface SessionConfig {
  name: string;
  profile: string;
  chrome: string;
  headed: boolean;
}

export interface PendingDialog {
  dialog: Dialog;
  type: string;
  message: string;
  defaultValue: string;
}

export interface StoredSnapshot {
  text: string;
  interactive: boolean;
  urls: boolean;
  compact: boolean;
  depth: number | null;
  selector: string | null;
}

const MAX_FRAME_NESTING = 3;
const MAX_INLINED_FRAMES = 20;

export type BrowserState = "launched" | "relaunched" | "running";

/**
 * The snapshot reference that a target names ("@e3", "e3", or text whose last "[ref=" is
 * "[ref=e3]", such as a whole snapshot line), if any.
 */
export function refOfTarget(target: string): string | null {
  const t = target.trim();
  const direct = /^@?(e\d+)$/.exec(t);
  if (direct) return direct[1]!;
  const at = t.lastIndexOf("[ref=");
  if (at < 0) return null;
  const m = /^\[ref=(e\d+)\]/.exec(t.slice(at));
  return m ? m[1]! : null;
}

function inUse(e: unknown): boolean {
  return e instanceof Error && /ProcessSingleton|SingletonLock|profile.*in use/i.test(e.message);
}

export class Session {
  private context: BrowserContext | null = null;
  private launching: Promise<BrowserContext> | null = null;
  private launchedOnce = false;
  private tabIds = new Map<Page, string>();
  private tabCounter = 0;
  private current: Page | null = null;
  private frame: Frame | null = null;
  readonly dialogs = new Map<Page, PendingDialog>();
  private dialogWaiters = new Set<(p: Page) => void>();
  private refs = new Map<string, Frame>();
  private nextRef = 1;
  lastSnapshot: StoredSnapshot | null = null;

  constructor(readonly config: SessionConfig) {}

  /** Starts the browser when it is not running (first use, or after a crash). */
  async ensure(): Promise<BrowserState> {
    if (this.context) return "running";
    if (!this.launching) {
      this.launching = this.launch().finally(() => {
        this.launching = null;
      });
    }
    await this.launching;
    return this.launchedOnce ? "relaunched" : "launched";
  }

  private async launch(): Promise<BrowserContext> {
    const pw = await loadPlaywright();
    const wantHeaded = this.config.headed && Boolean(process.env.DISPLAY || process.env.WAYLAND_DISPLAY);
    const start = (headed: boolean): Promise<BrowserContext> =>
      pw.chromium.launchPersistentContext(this.config.profile, {
        executablePath: this.config.chrome,
        headless: !headed,
        args: headed ? CHROMIUM_FLAGS : ["--headless", ...CHROMIUM_FLAGS],
        chromiumSandbox: false,
        viewport: { width: 1280, height: 800 },
        handleSIGINT: false,
        handleSIGTERM: false,
        handleSIGHUP: false,
        timeout: 30_000,
      });
    const startOnce = (): Promise<BrowserContext> =>
      // A display that is set but cannot be opened still leaves a working headless browser.
      wantHeaded ? start(true).catch(() => start(false)) : start(false);
    let ctx: BrowserContext;
    try {
      ctx = await startOnce().catch(async (e: unknown) => {
        // The previous daemon of this profile may still be letting its browser go.
        if (!inUse(e)) throw e;
        for (let i = 0; i < 40; i++) {
          await new Promise((r) => setTimeout(r, 250));
          try {
            return await startOnce();
          } catch (again) {
            if (!inUse(again)) throw again;
          }
        }
        throw e;
      });
    } catch (e) {
      const first = (e as Error).message.split("\n")[0] ?? "";
      const hint = inUse(e) ? " (the profile directory is in use by another browser)" : "";
      throw new VerbError(`browser failed to start${hint}: ${first.slice(0, 200)}`);
    }
    this.resetPageState();
    this.context = ctx;
    ctx.on("page", (p) => this.track(p));
    ctx.on("close", () => {
      if (this.context === ctx) {
        this.context = null;
        this.launchedOnce = true;
        this.resetPageState();
      }
    });
    for (const p of ctx.pages()) this.track(p);
    if (!this.current) this.current = ctx.pages()[0] ?? (await ctx.newPage());
    return ctx;
  }

  private resetPageState(): void {
    this.tabIds.clear();
    this.current = null;
    this.frame = null;
    this.dialogs.clear();
    this.refs.clear();
    this.lastSnapshot = null;
  }

  private track(p: Page): void {
    if (this.tabIds.has(p)) return;
    this.tabIds.set(p, `t${++this.tabCounter}`);
    p.setDefaultTimeout(30_000);
    p.on("dialog", (d) => {
      this.dialogs.set(p, { dialog: d, type: d.type(), message: d.message(), defaultValue: d.defaultValue() });
      for (const w of this.dialogWaiters) w(p);
    });
    p.on("close", () => {
      this.tabIds.delete(p);
      this.dialogs.delete(p);
      if (this.current === p) {
        const rest = [...this.tabIds.keys()];
        this.current = rest[rest.length - 1] ?? null;
        this.frame = null;
      }
    });
    if (!this.current) this.current = p;
  }

  get running(): boolean {
    return this.context !== null;
  }

  browserContext(): BrowserContext {
    if (!this.context) throw new VerbError("the browser is not running");
    return this.context;
  }

  async page(): Promise<Page> {
    const ctx = this.browserContext();
    if (this.current && !this.current.isClosed()) return this.current;
    const open = ctx.pages().filter((p) => !p.isClosed());
    this.current = open[open.length - 1] ?? (await ctx.newPage());
    this.frame = null;
    return this.current;
  }

  tabs(): { id: string; page: Page }[] {
    return [...this.tabIds.entries()].filter(([p]) => !p.isClosed()).map(([page, id]) => ({ id, page }));
  }

  tabId(p: Page): string {
    return this.tabIds.get(p) ?? "?";
  }

  switchTo(p: Page): void {
    this.current = p;
    this.frame = null;
  }

  async currentFrame(): Promise<Frame> {
    const page = await this.page();
    if (this.frame && (this.frame.isDetached() || this.frame.page() !== page)) this.frame = null;
    return this.frame ?? page.mainFrame();
  }

  setFrame(f: Frame | null): void {
    this.frame = f;
  }

  /** An open dialog blocks the page's scripts; most verbs refuse to run until it is answered. */
  async requireNoDialog(): Promise<void> {
    const page = await this.page();
    const d = this.dialogs.get(page);
    if (d) throw new VerbError(`a ${d.type} dialog is open; answer it with "dialog accept" or "dialog dismiss"`);
  }

  /** Resolves when a dialog opens on the current page. */
  dialogOpened(page: Page): { promise: Promise<PendingDialog>; cancel: () => void } {
    let cancel = (): void => undefined;
    const promise = new Promise<PendingDialog>((resolve) => {
      const w = (p: Page): void => {
        if (p === page) {
          this.dialogWaiters.delete(w);
          resolve(this.dialogs.get(p)!);
        }
      };
      this.dialogWaiters.add(w);
      cancel = () => this.dialogWaiters.delete(w);
    });
    return { promise, cancel };
  }

  /** A locator for a target: a snapshot reference, or a selector in the current frame. */
  async locate(target: string): Promise<{ locator: Locator; ref: string | null; frame: Frame }> {
    const ref = refOfTarget(target);
    if (ref) {
      const frame = this.refs.get(ref);
      if (!frame) throw new VerbError(`unknown ref @${ref}: take a snapshot first`);
      if (frame.isDetached() || frame.page().isClosed()) {
        throw new VerbError(`ref @${ref} belongs to a page or frame that is gone; take a new snapshot`);
      }
      return { locator: frame.locator(`brixel-ref=${ref}`), ref, frame };
    }
    const sel = target.trim();
    if (!sel) throw new VerbError("a target (ref or selector) is required");
    const frame = await this.currentFrame();
    return { locator: frame.locator(sel).first(), ref: null, frame };
  }

  /**
   * Lists the accessibility tree of a frame (or of one element's subtree) and records its refs.
   * The content of child frames is listed under their iframe line, with refs that act in them.
   */
  async snapshot(frame: Frame, root: Locator | null, opts: Omit<SnapshotOptions, "nextRef">, level = 0): Promise<SnapshotResult> {
    const result = await this.snapshotRetrying(frame, root, opts);
    if (level >= MAX_FRAME_NESTING) return result;
    const out: string[] = [];
    let inlined = 0;
    for (const line of result.text.split("\n")) {
      out.push(line);
      const m = /^(\s*)- iframe\b.*\[ref=(e\d+)\]$/.exec(line);
      if (!m || inlined >= MAX_INLINED_FRAMES) continue;
      const indent = m[1]!.length;
      const depth = opts.depth === null ? null : opts.depth - (indent / 2 + 1);
      if (depth !== null && depth <= 0) continue;
      const child = await this.childFrame(frame, m[2]!);
      if (!child) continue;
      const sub = await this.snapshot(child, null, { ...opts, depth }, level + 1).catch(() => null);
      if (!sub || !sub.text) continue;
      inlined++;
      // Interactive listings stay flat; the others nest the frame's content under its line.
      const pad = opts.interactive ? "" : " ".repeat(indent + 2);
      if (!opts.interactive) out[out.length - 1] = `${line}:`;
      for (const l of sub.text.split("\n")) out.push(pad + l);
      Object.assign(result.refs, sub.refs);
      result.elements += sub.elements;
    }
    result.text = out.join("\n");
    return result;
  }

  private async childFrame(frame: Frame, ref: string): Promise<Frame | null> {
    const handle = await frame
      .locator(`brixel-ref=${ref}`)
      .elementHandle({ timeout: 1000 })
      .catch(() => null);
    if (!handle) return null;
    const child = await handle.contentFrame().catch(() => null);
    await handle.dispose().catch(() => undefined);
    return child;
  }

  private async snapshotRetrying(frame: Frame, root: Locator | null, opts: Omit<SnapshotOptions, "nextRef">): Promise<SnapshotResult> {
    try {
      return await this.snapshotOnce(frame, root, opts);
    } catch (e) {
      // A page that navigates while it is read (a click that just loaded another page) is read again.
      if (!(e instanceof Error) || !/Execution context was destroyed|Cannot find context|navigat/i.test(e.message)) throw e;
      await frame.waitForLoadState("domcontentloaded", { timeout: 10_000 }).catch(() => undefined);
      return this.snapshotOnce(frame, root, opts);
    }
  }

  private async snapshotOnce(frame: Frame, root: Locator | null, opts: Omit<SnapshotOptions, "nextRef">): Promise<SnapshotResult> {
    const full: SnapshotOptions = { ...opts, nextRef: this.nextRef };
    // Installed by a plain evaluation: pages whose content policy forbids eval still allow this.
    const install = `${snapshotScript()}()`;
    let result: SnapshotResult;
    if (root) {
      const handle = await root.elementHandle();
      if (!handle) throw new VerbError("the snapshot root element is gone");
      await frame.evaluate(install);
      result = await handle.evaluate(
        (el, o) => (globalThis as unknown as Record<symbol, PageRuntime>)[Symbol.for("brixel.runtime.v1")]!.snapshot(el as Element, o),
        full,
      );
      await handle.dispose();
    } else {
      result = (await frame.evaluate(`${install}.snapshot(null, ${JSON.stringify(full)})`)) as SnapshotResult;
    }
    this.nextRef = Math.max(this.nextRef, result.nextRef);
    // Drop references whose frame is gone, then record the new ones.
    for (const [r, f] of this.refs) if (f.isDetached()) this.refs.delete(r);
    for (const r of Object.keys(result.refs)) this.refs.set(r, frame);
    return result;
  }

  async close(): Promise<void> {
    const ctx = this.context;
    this.context = null;
    this.resetPageState();
    if (ctx) await ctx.close().catch(() => undefined);
  }
}

export function describeTarget(target: string): string {
  const ref = refOfTarget(target);
  return ref ? `@${ref}` : `selector ${echo(target.trim())}`;
}
