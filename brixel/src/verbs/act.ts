// Shared steps of element actions: find the target (abortably), then act, watching for dialogs.
import type { Frame, Locator, Page } from "playwright-core";
import { describeTarget } from "../session.js";
import { safeMessage, VerbError } from "../result.js";
import type { VerbContext } from "./types.js";

export class Cancelled extends VerbError {
  constructor() {
    super("cancelled: the caller went away");
  }
}

/** Resolves after `ms`, or rejects as soon as the run is cancelled. */
export function sleep(ms: number, signal: AbortSignal): Promise<void> {
  return new Promise((resolve, reject) => {
    if (signal.aborted) {
      reject(new Cancelled());
      return;
    }
    const t = setTimeout(() => {
      signal.removeEventListener("abort", onAbort);
      resolve();
    }, ms);
    const onAbort = (): void => {
      clearTimeout(t);
      reject(new Cancelled());
    };
    signal.addEventListener("abort", onAbort, { once: true });
  });
}

/** Races a promise with cancellation; a late result of the loser is ignored. */
export function abortable<T>(p: Promise<T>, signal: AbortSignal): Promise<T> {
  if (signal.aborted) {
    p.catch(() => undefined);
    return Promise.reject(new Cancelled());
  }
  return new Promise<T>((resolve, reject) => {
    const onAbort = (): void => reject(new Cancelled());
    signal.addEventListener("abort", onAbort, { once: true });
    p.then(
      (v) => {
        signal.removeEventListener("abort", onAbort);
        resolve(v);
      },
      (e) => {
        signal.removeEventListener("abort", onAbort);
        reject(e);
      },
    );
  });
}

function isTimeout(e: unknown): boolean {
  return e instanceof Error && (e.name === "TimeoutError" || /Timeout \d+ms exceeded/.test(e.message));
}

const SLICE_MS = 200;

/**
 * Waits for a locator to reach a state in short slices, so that a cancelled run stops waiting
 * at once instead of leaving a wait behind that could still act later.
 */
export async function waitFor(
  ctx: VerbContext,
  locator: Locator,
  state: "attached" | "visible",
  deadline: number,
  what: string,
): Promise<void> {
  for (;;) {
    if (ctx.signal.aborted) throw new Cancelled();
    const left = deadline - Date.now();
    if (left <= 0)
      throw new VerbError(`timed out after ${ctx.timeout}ms waiting for ${what} ${state === "visible" ? "to be visible" : "to appear"}`);
    try {
      await locator.waitFor({ state, timeout: Math.min(SLICE_MS, left) });
      return;
    } catch (e) {
      if (!isTimeout(e)) throw translate(e, what);
    }
  }
}

/** Maps a library failure to a message of our own; page text never reaches the caller. */
export function translate(e: unknown, what: string): Error {
  if (e instanceof VerbError) return e;
  const msg = e instanceof Error ? e.message : String(e);
  if (/Unexpected token|while parsing selector|is not a valid selector|Unknown engine/i.test(msg)) {
    return new VerbError(`invalid selector: ${what}`);
  }
  if (/Target page, context or browser has been closed|Target closed|has been closed/i.test(msg)) {
    return new VerbError("the page or browser was closed during the action");
  }
  if (/Element is not attached|element was detached/i.test(msg)) return new VerbError(`${what} left the page during the action`);
  if (/not an? <input>|Not an input element|is not an HTMLInputElement|Element is not an <input>, <textarea> or <select>/i.test(msg)) {
    return new VerbError(`${what} is not an input, textarea or select element`);
  }
  if (/Element is not a <select>|Not a select element/i.test(msg)) return new VerbError(`${what} is not a select element`);
  if (/Not a checkbox or radio button/i.test(msg)) return new VerbError(`${what} is not a checkbox or radio button`);
  if (/Clicking the checkbox did not change its state/i.test(msg)) return new VerbError(`${what} did not change its checked state`);
  if (/did not find some options/i.test(msg)) return new VerbError(`${what} has no option with that value or label`);
  return new VerbError(safeMessage(e));
}

export interface Acted<T> {
  result: T | null;
  dialog: { type: string; message: string } | null;
}

/**
 * Runs one element action within the time-out. An action that opens a dialog is done as far as
 * the caller is concerned: the page waits for an answer, which the `dialog` verb gives.
 */
export async function act<T>(
  ctx: VerbContext,
  target: string,
  wait: "attached" | "visible",
  fn: (locator: Locator, timeout: number, frame: Frame, page: Page) => Promise<T>,
  given?: Locator,
): Promise<Acted<T>> {
  await ctx.session.requireNoDialog();
  const what = given ? target : describeTarget(target);
  const deadline = Date.now() + ctx.timeout;
  const { locator, ref, frame } = given
    ? { locator: given, ref: null, frame: await ctx.session.currentFrame() }
    : await ctx.session.locate(target);
  // One question to the page settles the usual case, a target that is there already; only
  // otherwise is a ref checked for having left the page and the target waited for.
  const ready = await (wait === "visible" ? locator.isVisible() : locator.count().then((n) => n > 0)).catch(() => false);
  if (!ready) {
    if (ref && (await locator.count().catch(() => 0)) === 0) {
      throw new VerbError(`ref @${ref} is no longer on the page; take a new snapshot`);
    }
    await waitFor(ctx, locator, wait, deadline, what);
  }
  const page = frame.page();
  const watch = ctx.session.dialogOpened(page);
  const action = fn(locator, Math.max(1, deadline - Date.now()), frame, page).then(
    (result) => ({ result, dialog: null }) as Acted<T>,
    (e: unknown) => {
      throw isTimeout(e) ? new VerbError(`timed out after ${ctx.timeout}ms waiting for ${what} to accept the action`) : translate(e, what);
    },
  );
  const dialog = watch.promise.then((d) => ({ result: null, dialog: { type: d.type, message: d.message } }) as Acted<T>);
  try {
    return await abortable(Promise.race([action, dialog]), ctx.signal);
  } finally {
    watch.cancel();
    action.catch(() => undefined);
  }
}

/** A page's title, or "" when the page is too busy to answer soon. */
export async function titleOf(page: Page): Promise<string> {
  let timer: NodeJS.Timeout | undefined;
  const late = new Promise<string>((r) => {
    timer = setTimeout(() => r(""), 1000);
  });
  try {
    return await Promise.race([page.title().catch(() => ""), late]);
  } finally {
    clearTimeout(timer);
  }
}

/** What every action reports besides its own result: where the page now is. */
export async function where(ctx: VerbContext): Promise<{ url: string; title: string }> {
  const page = await ctx.session.page();
  const title = ctx.session.dialogs.has(page) ? "" : await titleOf(page);
  return { url: page.url(), title };
}
