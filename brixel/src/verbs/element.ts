// Verbs that act on, or read from, one element named by a target (a snapshot ref or a selector).
import * as fs from "node:fs";
import * as path from "node:path";
import type { Locator, Page } from "playwright-core";
import { err, ok, VerbError, type Result } from "../result.js";
import { act, where } from "./act.js";
import { verb, type Verb } from "./types.js";

function exactly(name: string, args: string[], n: number, usage: string): Result<string[]> {
  return args.length === n ? ok(args) : err(`${name} takes ${n} argument${n === 1 ? "" : "s"}: ${usage}`);
}

function targetOnly(
  name: string,
  action: (l: Locator, timeout: number) => Promise<unknown>,
  wait: "attached" | "visible" = "visible",
): Verb {
  const usage = `${name} TARGET`;
  return verb<{ target: string }>({
    name,
    usage,
    parse: (args) => {
      const a = exactly(name, args, 1, usage);
      return a.ok ? ok({ target: a.value[0]! }) : a;
    },
    run: async (ctx, { target }) => {
      const done = await act(ctx, target, wait, (l, t) => action(l, t));
      return { target: target.trim(), ...(done.dialog ? { dialog: done.dialog } : {}), ...(await where(ctx)) };
    },
  });
}

const withText = (
  name: string,
  label: string,
  action: (l: Locator, text: string, timeout: number, page: Page) => Promise<unknown>,
): Verb => {
  const usage = `${name} TARGET ${label}`;
  return verb<{ target: string; text: string }>({
    name,
    usage,
    parse: (args) => {
      const a = exactly(name, args, 2, usage);
      return a.ok ? ok({ target: a.value[0]!, text: a.value[1]! }) : a;
    },
    run: async (ctx, { target, text }) => {
      const done = await act(ctx, target, "visible", (l, t, _f, page) => action(l, text, t, page));
      const extra = name === "select" && Array.isArray(done.result) ? { selected: done.result } : {};
      return { target: target.trim(), ...extra, ...(done.dialog ? { dialog: done.dialog } : {}), ...(await where(ctx)) };
    },
  });
};

async function selectOne(l: Locator, value: string, timeout: number): Promise<string[]> {
  // A value first, then a visible label, as people name options either way.
  const by = await l.evaluate((el, v) => {
    if (!(el instanceof HTMLSelectElement)) return "not-select";
    const opts = [...el.options];
    if (opts.some((o) => o.value === v)) return "value";
    return opts.some((o) => o.label === v || (o.textContent ?? "").trim() === v) ? "label" : "none";
  }, value);
  if (by === "not-select") throw new VerbError("the target is not a select element");
  if (by === "none") throw new VerbError("the select has no option with that value or label");
  return l.selectOption(by === "value" ? { value } : { label: value }, { timeout });
}

const get = verb<{ what: "text" | "value"; target: string }>({
  name: "get",
  usage: "get text TARGET | get value TARGET",
  parse: (args) => {
    if (args.length !== 2 || (args[0] !== "text" && args[0] !== "value")) return err("usage: get text TARGET | get value TARGET");
    return ok({ what: args[0], target: args[1]! });
  },
  run: async (ctx, { what, target }) => {
    const done = await act(ctx, target, "attached", (l, t) =>
      what === "text" ? l.innerText({ timeout: t }) : l.inputValue({ timeout: t }),
    );
    if (done.dialog) return { target: target.trim(), dialog: done.dialog };
    return { target: target.trim(), [what]: done.result };
  },
});

const upload = verb<{ target: string; files: string[] }>({
  name: "upload",
  usage: "upload TARGET FILE...",
  parse: (args) => {
    if (args.length < 2) return err("usage: upload TARGET FILE...");
    return ok({ target: args[0]!, files: args.slice(1) });
  },
  run: async (ctx, { target, files }) => {
    const resolved: string[] = [];
    for (const f of files) {
      const p = path.resolve(ctx.cwd, f);
      let st: fs.Stats;
      try {
        st = fs.statSync(p);
      } catch {
        throw new VerbError(`upload file not found: ${JSON.stringify(f)}`);
      }
      if (!st.isFile()) throw new VerbError(`upload path is not a regular file: ${JSON.stringify(f)}`);
      resolved.push(p);
    }
    const done = await act(ctx, target, "attached", async (l, timeout, _frame, page) => {
      const isFileInput = await l.evaluate((el) => el instanceof HTMLInputElement && el.type === "file");
      if (isFileInput) return l.setInputFiles(resolved, { timeout });
      // Anything else is clicked and must open a file chooser.
      const chooser = page.waitForEvent("filechooser", { timeout });
      await l.click({ timeout });
      return (await chooser).setFiles(resolved, { timeout });
    });
    return { target: target.trim(), files: resolved, ...(done.dialog ? { dialog: done.dialog } : {}) };
  },
});

export const elementVerbs: Verb[] = [
  targetOnly("click", (l, timeout) => l.click({ timeout })),
  targetOnly("dblclick", (l, timeout) => l.dblclick({ timeout })),
  targetOnly("hover", (l, timeout) => l.hover({ timeout })),
  targetOnly("check", (l, timeout) => l.check({ timeout })),
  targetOnly("uncheck", (l, timeout) => l.uncheck({ timeout })),
  targetOnly("scrollintoview", (l, timeout) => l.scrollIntoViewIfNeeded({ timeout }), "attached"),
  withText("fill", "TEXT", (l, text, timeout) => l.fill(text, { timeout })),
  withText("type", "TEXT", async (l, text, timeout) => {
    await l.focus({ timeout });
    await l.pressSequentially(text, { timeout });
  }),
  withText("select", "VALUE", (l, value, timeout) => selectOne(l, value, timeout)),
  get,
  upload,
];
