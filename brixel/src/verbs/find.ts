// Finding an element by a semantic locator (role, text, label…) and acting on it.
import type { Frame, Locator } from "playwright-core";
import { echo, err, ok } from "../result.js";
import { act, where } from "./act.js";
import { verb, type Verb } from "./types.js";

const LOCATORS = ["role", "text", "label", "placeholder", "alt", "title", "testid"] as const;
const ACTIONS = ["click", "fill", "type", "hover", "focus", "check", "uncheck", "text", "value"] as const;
type LocatorKind = (typeof LOCATORS)[number];
type Action = (typeof ACTIONS)[number];

/** "role" takes a role and, after a space, an optional accessible name: "button Sign in". */
function locate(frame: Frame, kind: LocatorKind, value: string): Locator {
  switch (kind) {
    case "role": {
      const m = /^\s*(\S+)(?:\s+(.*\S))?\s*$/.exec(value);
      const role = (m?.[1] ?? value) as Parameters<Frame["getByRole"]>[0];
      return m?.[2] ? frame.getByRole(role, { name: m[2] }) : frame.getByRole(role);
    }
    case "text":
      return frame.getByText(value);
    case "label":
      return frame.getByLabel(value);
    case "placeholder":
      return frame.getByPlaceholder(value);
    case "alt":
      return frame.getByAltText(value);
    case "title":
      return frame.getByTitle(value);
    case "testid":
      return frame.getByTestId(value);
  }
}

const find = verb<{ kind: LocatorKind; value: string; action: Action; text: string | null }>({
  name: "find",
  usage: `find ${LOCATORS.join("|")} VALUE ${ACTIONS.join("|")} [TEXT]`,
  parse: (args) => {
    if (args.length < 3 || args.length > 4) return err(`usage: find ${LOCATORS.join("|")} VALUE ${ACTIONS.join("|")} [TEXT]`);
    const [kind, value, action, text] = args as [string, string, string, string | undefined];
    if (!(LOCATORS as readonly string[]).includes(kind)) return err(`unknown locator ${echo(kind)}; use one of ${LOCATORS.join(", ")}`);
    if (!(ACTIONS as readonly string[]).includes(action))
      return err(`unknown find action ${echo(action)}; use one of ${ACTIONS.join(", ")}`);
    if ((action === "fill" || action === "type") && text === undefined) return err(`find … ${action} needs a TEXT`);
    return ok({ kind: kind as LocatorKind, value, action: action as Action, text: text ?? null });
  },
  run: async (ctx, { kind, value, action, text }) => {
    const frame = await ctx.session.currentFrame();
    const locator = locate(frame, kind, value).first();
    const label = `${kind} ${echo(value)}`;
    // The element is found through `act` with a locator of our own rather than a target string.
    const done = await act<unknown>(
      ctx,
      label,
      action === "text" || action === "value" ? "attached" : "visible",
      (_l, timeout): Promise<unknown> => {
        switch (action) {
          case "click":
            return locator.click({ timeout });
          case "fill":
            return locator.fill(text ?? "", { timeout });
          case "type":
            return locator.focus({ timeout }).then(() => locator.pressSequentially(text ?? "", { timeout }));
          case "hover":
            return locator.hover({ timeout });
          case "focus":
            return locator.focus({ timeout });
          case "check":
            return locator.check({ timeout });
          case "uncheck":
            return locator.uncheck({ timeout });
          case "text":
            return locator.innerText({ timeout });
          case "value":
            return locator.inputValue({ timeout });
        }
      },
      locator,
    );
    const base = { locator: kind, value, action, ...(done.dialog ? { dialog: done.dialog } : {}) };
    if (action === "text" || action === "value") return { ...base, [action]: done.result };
    return { ...base, ...(await where(ctx)) };
  },
});

export const findVerbs: Verb[] = [find];
