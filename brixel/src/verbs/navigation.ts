// Loading pages and managing tabs.
import type { Page } from "playwright-core";
import { echo, err, ok, VerbError } from "../result.js";
import { abortable, titleOf, translate } from "./act.js";
import { verb, type Verb, type VerbContext } from "./types.js";

const NAV_TIMEOUT_MS = 30_000;

/** A bare host ("example.com") gets https://, as a user typing into an address bar expects. */
export function normalizeUrl(raw: string): string | null {
  const url = raw.trim();
  if (!url) return null;
  if (/^[a-z][a-z0-9+.-]*:/i.test(url)) {
    try {
      return new URL(url).href;
    } catch {
      return null;
    }
  }
  try {
    return new URL(`https://${url}`).href;
  } catch {
    return null;
  }
}

type Opened = { type: string; message: string } | null;

/** Loads a URL; a dialog that the page opens while loading ends the wait and is reported. */
async function navigate(ctx: VerbContext, page: Page, url: string): Promise<Opened> {
  const watch = ctx.session.dialogOpened(page);
  const dialog = watch.promise.then((d) => ({ type: d.type, message: d.message }));
  const load = (async (): Promise<Opened> => {
    try {
      await page.goto(url, { waitUntil: "domcontentloaded", timeout: Math.max(ctx.timeout, NAV_TIMEOUT_MS) });
    } catch (e) {
      const msg = e instanceof Error ? e.message : "";
      const net = /net::(ERR_[A-Z_]+)/.exec(msg);
      if (net) throw new VerbError(`navigation failed: ${net[1]}`);
      throw translate(e, "the page");
    }
    // Late subresources should not fail an open; a short wait for "load" is enough.
    await page.waitForLoadState("load", { timeout: Math.min(ctx.timeout, 5000) }).catch(() => undefined);
    return null;
  })();
  try {
    return await abortable(Promise.race([load, dialog]), ctx.signal);
  } finally {
    watch.cancel();
    load.catch(() => undefined);
  }
}

async function describePage(ctx: VerbContext, page: Page): Promise<{ url: string; title: string }> {
  return { url: page.url(), title: ctx.session.dialogs.has(page) ? "" : await titleOf(page) };
}

const open = verb<{ url: string }>({
  name: "open",
  usage: "open URL",
  parse: (args) => {
    if (args.length !== 1) return err("usage: open URL");
    const url = normalizeUrl(args[0]!);
    return url ? ok({ url }) : err(`not a valid URL: ${echo(args[0]!)}`);
  },
  run: async (ctx, { url }) => {
    const page = await ctx.session.page();
    const pending = ctx.session.dialogs.get(page);
    if (pending) {
      // A new page replaces whatever the old one was asking.
      ctx.session.dialogs.delete(page);
      await pending.dialog.dismiss().catch(() => undefined);
    }
    ctx.session.setFrame(null);
    const dialog = await navigate(ctx, page, url);
    return { ...(await describePage(ctx, page)), tab: ctx.session.tabId(page), ...(dialog ? { dialog } : {}) };
  },
});

function findTab(ctx: VerbContext, id: string): Page {
  const norm = /^\d+$/.test(id) ? `t${id}` : id;
  const tab = ctx.session.tabs().find((t) => t.id === norm);
  if (!tab) throw new VerbError(`no tab ${echo(id)}; "tab" lists the open tabs`);
  return tab.page;
}

async function listTabs(ctx: VerbContext): Promise<unknown[]> {
  const active = await ctx.session.page();
  const out = [];
  for (const { id, page } of ctx.session.tabs()) {
    const title = ctx.session.dialogs.has(page) ? "" : await titleOf(page);
    out.push({ id, url: page.url(), title, active: page === active });
  }
  return out;
}

type TabOp = { op: "list" } | { op: "new"; url: string | null } | { op: "close"; id: string | null } | { op: "switch"; id: string };

const tab = verb<TabOp>({
  name: "tab",
  usage: "tab | tab new [URL] | tab close [ID] | tab ID",
  parse: (args) => {
    if (args.length === 0) return ok({ op: "list" });
    const [first, second, ...rest] = args;
    if (rest.length) return err("usage: tab | tab new [URL] | tab close [ID] | tab ID");
    if (first === "new") {
      if (second === undefined) return ok({ op: "new", url: null });
      const url = normalizeUrl(second);
      return url ? ok({ op: "new", url }) : err(`not a valid URL: ${echo(second)}`);
    }
    if (first === "close") return ok({ op: "close", id: second ?? null });
    if (first === "list" && second === undefined) return ok({ op: "list" });
    if (second === undefined && /^t?\d+$/.test(first!)) return ok({ op: "switch", id: first! });
    return err("usage: tab | tab new [URL] | tab close [ID] | tab ID (ids look like t1, t2)");
  },
  run: async (ctx, op) => {
    const session = ctx.session;
    if (op.op === "list") return { tabs: await listTabs(ctx) };
    if (op.op === "new") {
      const page = await abortable(session.browserContext().newPage(), ctx.signal);
      session.switchTo(page);
      const dialog = op.url ? await navigate(ctx, page, op.url) : null;
      return { tab: session.tabId(page), ...(await describePage(ctx, page)), ...(dialog ? { dialog } : {}), tabs: await listTabs(ctx) };
    }
    if (op.op === "close") {
      const page = op.id ? findTab(ctx, op.id) : await session.page();
      const id = session.tabId(page);
      const last = session.tabs().length <= 1;
      // The session always keeps one tab, so closing the last one leaves a blank page.
      if (last) await session.browserContext().newPage();
      session.dialogs.delete(page);
      await page.close({ runBeforeUnload: false }).catch(() => undefined);
      const now = await session.page();
      return { closed: id, active: session.tabId(now), tabs: await listTabs(ctx) };
    }
    const page = findTab(ctx, op.id);
    session.switchTo(page);
    await page.bringToFront().catch(() => undefined);
    return { tab: session.tabId(page), ...(await describePage(ctx, page)), tabs: await listTabs(ctx) };
  },
});

export const navigationVerbs: Verb[] = [open, tab];
