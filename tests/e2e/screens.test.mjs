// Every screen of the real app as a user meets it, in the light and the dark theme and in English
// and German: a PNG of each (window included) goes to the test's scratch folder for a person to
// look at, and what can be stated as a fact is checked: no two controls overlap, nothing sits
// under the window's own buttons, error text is readable, and axe-core finds no serious or
// critical fault. Then the keyboard alone walks the navigation, sends a message and answers an
// approval.
//
// The pictures land in build/<preset>/tests/e2e/screens/.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { startDevService } from "./lib/devservice.mjs";
import { click, describePage, fill, find, signInFirstTime, waitForPath } from "./lib/page.mjs";
import { startApp, waitFor } from "./lib/webdriver.mjs";

const require = createRequire(new URL("../../web/package.json", import.meta.url));
const AXE_SOURCE = readFileSync(require.resolve("axe-core/axe.min.js"), "utf8");
const SHOTS = join(process.env.ULMIO_E2E_DIR ?? process.env.HOME, "screens");

const ROUTES = ["/", "/agent", "/notes", "/tasks", "/health", "/finances", "/mind", "/research", "/image", "/settings"];
const THEMES = ["light", "dark"];
const LANGUAGES = ["en", "de"];

// In the page: every control a user can reach, with its rectangle, leaving out hidden layers.
const CONTROLS_IN_PAGE = `
  const selector = 'a[href], button, input:not([type=hidden]), select, textarea, [role=button], [role=tab], [role=slider], [role=switch], [role=checkbox], [role=menuitem], [tabindex]:not([tabindex="-1"])';
  const visible = (el) => {
    if (el.closest('[aria-hidden=true], [inert]')) return false;
    const style = getComputedStyle(el);
    if (style.visibility !== 'visible' || style.display === 'none' || Number(style.opacity) === 0) return false;
    // Visually hidden until focused (the skip link): clipped away.
    if (style.clipPath === 'inset(50%)' || style.clip === 'rect(0px, 0px, 0px, 0px)') return false;
    const r = el.getBoundingClientRect();
    return r.width > 1 && r.height > 1 && r.bottom > 0 && r.right > 0 && r.top < innerHeight && r.left < innerWidth;
  };
  const describe = (el) => (el.getAttribute('aria-label') || el.textContent || el.getAttribute('data-slot') || el.tagName).trim().slice(0, 40);
  const all = [...document.querySelectorAll(selector)].filter(visible);
  return all.map((el) => { const r = el.getBoundingClientRect(); return { el, name: describe(el), x: r.left, y: r.top, w: r.width, h: r.height }; });`;

/** Pairs of controls (neither inside the other) that overlap by more than a sliver. */
const OVERLAPS = `${CONTROLS_IN_PAGE.replace(/^\s*return all.map/m, "const rects = all.map")}
  const out = [];
  for (let i = 0; i < rects.length; i++) for (let j = i + 1; j < rects.length; j++) {
    const a = rects[i], b = rects[j];
    if (a.el.contains(b.el) || b.el.contains(a.el)) continue;
    const w = Math.min(a.x + a.w, b.x + b.w) - Math.max(a.x, b.x);
    const h = Math.min(a.y + a.h, b.y + b.h) - Math.max(a.y, b.y);
    if (w > 2 && h > 2) out.push(a.name + ' / ' + b.name);
  }
  return out;`;

/** Controls that reach into the corner where the window's own buttons float. */
const UNDER_WINDOW_BUTTONS = `${CONTROLS_IN_PAGE.replace(/^\s*return all.map/m, "const rects = all.map")}
  const root = getComputedStyle(document.documentElement);
  const px = (name) => parseFloat(root.getPropertyValue(name)) || 0;
  const left = px('--window-controls-left'), right = px('--window-controls-right'), height = px('--window-controls-height');
  const corners = [];
  if (right > 0) corners.push({ x: innerWidth - right, y: 0, w: right, h: height });
  if (left > 0) corners.push({ x: 0, y: 0, w: left, h: height });
  const out = [];
  for (const r of rects) for (const c of corners) {
    const w = Math.min(r.x + r.w, c.x + c.w) - Math.max(r.x, c.x);
    const h = Math.min(r.y + r.h, c.y + c.h) - Math.max(r.y, c.y);
    if (w > 0 && h > 0) out.push(r.name);
  }
  return { corners, out };`;

// The contrast of every error text shown (role alert or the destructive colour) against what is behind it.
const ERROR_CONTRAST = `
  const parse = (c) => { const ctx = document.createElement('canvas').getContext('2d'); ctx.fillStyle = c; ctx.fillRect(0, 0, 1, 1); const d = ctx.getImageData(0, 0, 1, 1).data; return [d[0], d[1], d[2], d[3] / 255]; };
  const lum = ([r, g, b]) => { const f = (v) => { v /= 255; return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4; }; return 0.2126 * f(r) + 0.7152 * f(g) + 0.0722 * f(b); };
  const behind = (el) => { for (let n = el; n; n = n.parentElement) { const c = parse(getComputedStyle(n).backgroundColor); if (c[3] > 0.5) return c; } return parse(getComputedStyle(document.body).backgroundColor); };
  const found = [...document.querySelectorAll('[role=alert], .text-destructive, [data-slot=form-message], [data-slot=field-error]')].filter((el) => el.textContent.trim() && el.getBoundingClientRect().height > 0);
  return found.map((el) => { const a = lum(parse(getComputedStyle(el).color)), b = lum(behind(el)); return { text: el.textContent.trim().slice(0, 60), ratio: (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05) }; });`;

/** The whole X screen as PNG bytes, or null without ImageMagick's import. */
function grabScreen() {
  try {
    return execFileSync("import", ["-window", "root", "png:-"], { maxBuffer: 64 << 20 });
  } catch {
    return null;
  }
}

async function screenshot(session, name) {
  mkdirSync(SHOTS, { recursive: true });
  const file = join(SHOTS, `${name}.png`);
  // The whole X screen: the window's own buttons are drawn by GTK, outside what WebDriver
  // captures. The window reaches the X server a little after the page has drawn, so the picture
  // counts once two grabs in a row agree (a page that never rests keeps its last grab).
  let last = grabScreen();
  if (!last) {
    const png = await session.cmd("GET", "/screenshot");
    writeFileSync(file, Buffer.from(png, "base64"));
    return;
  }
  for (let i = 0; i < 20; i++) {
    await session.executeAsync("await new Promise(requestAnimationFrame);");
    const next = grabScreen();
    if (next.equals(last)) break;
    last = next;
  }
  writeFileSync(file, last);
}

// The page has drawn the route: its heading is in, nothing is loading, and every finite
// animation (fades, slides) has ended.
const SETTLED = `
  const main = document.querySelector('main');
  if (!main || !document.querySelector('h1')) return false;
  if (document.querySelector('[aria-busy=true], [data-slot=skeleton], [data-slot=splash-screen]')) return false;
  return document.getAnimations().every((a) => a.playState !== 'running' || a.effect?.getTiming().iterations === Infinity);`;

async function settle(session, what) {
  await waitFor(() => session.execute(SETTLED).catch(() => false), what);
  // Two frames, so what the last change drew is on the screen.
  await session.executeAsync("await new Promise(requestAnimationFrame); await new Promise(requestAnimationFrame);");
}

async function goTo(session, path) {
  await session.execute(
    `history.pushState(null, "", arguments[0]); dispatchEvent(new PopStateEvent("popstate"));`,
    [path],
  );
  await waitFor(async () => (await session.execute("return location.pathname")) === path, `the location ${path}`);
  await settle(session, `the page at ${path} to settle`);
}

/** Reloads the page and resolves once the new page, not the old one, shows `selector`. */
async function reload(session, selector, what) {
  await session.execute("window.__beforeReload = true; location.reload();");
  await waitFor(
    () => session.execute(`return !window.__beforeReload && !!document.querySelector(arguments[0])`, [selector]).catch(() => false),
    what,
  );
}

async function axe(session) {
  return session.executeAsync(
    `${AXE_SOURCE}
     const result = await axe.run(document, { resultTypes: ["violations"] });
     return result.violations
       .filter((v) => v.impact === "serious" || v.impact === "critical")
       .map((v) => v.id + " (" + v.impact + "): " + v.nodes.slice(0, 3).map((n) => n.target.join(" ")).join(", "));`,
  );
}

async function setLook(session, theme, language) {
  await session.execute(
    `localStorage.setItem("theme", arguments[0]); localStorage.setItem("ulmio:interface-locale", arguments[1]);`,
    [theme, language],
  );
  await reload(session, '[data-slot="app-shell"]', "the shell after the reload");
}

/** Presses keys in the window, as the keyboard does. */
async function press(session, ...keys) {
  const actions = keys.flatMap((value) => [{ type: "keyDown", value }, { type: "keyUp", value }]);
  await session.cmd("POST", "/actions", { actions: [{ type: "key", id: "keyboard", actions }] });
}
const TAB = "\uE004";
const ENTER = "\uE007";
const ESCAPE = "\uE00C";

const focused = (session) =>
  session.execute(
    `const el = document.activeElement; return el ? { slot: el.getAttribute("data-slot") || el.closest("[data-slot]")?.getAttribute("data-slot") || "", name: (el.getAttribute("aria-label") || el.textContent || "").trim().slice(0, 40) } : null;`,
  );

describe("the screens a user looks at", () => {
  let service, driver, session;
  const email = `screens-e2e-${Date.now()}@ulmio.test`;
  const password = "screens-e2e-password-1";
  const problems = [];

  before(async () => {
    service = await startDevService();
    await service.createUser({ email, password });
    ({ driver, session } = await startApp());
  });

  after(async () => {
    await session?.closeWindow().catch(() => {});
    await session?.end();
    await driver?.stop();
    await service?.release();
  });

  it("shows a readable wrong-password message on the sign-in screen in both themes", async () => {
    await waitForPath(session, "/sign-in", 60_000);
    for (const theme of THEMES) {
      await session.execute(`localStorage.setItem("theme", arguments[0]);`, [theme]);
      await reload(session, "input[type=password]", "the sign-in screen after the reload");
      await fill(session, { label: "Email address" }, email);
      await fill(session, { label: "Password" }, "not-the-password-1");
      await click(session, { button: "Sign in" });
      const errors = await waitFor(async () => {
        const found = await session.execute(ERROR_CONTRAST);
        return found.length ? found : null;
      }, "the wrong-password message");
      await screenshot(session, `sign-in-error-${theme}`);
      for (const { text, ratio } of errors) assert.ok(ratio >= 4.5, `${theme}: "${text}" has contrast ${ratio.toFixed(2)}:1`);
      const violations = await axe(session);
      assert.deepEqual(violations, [], `axe on the sign-in screen (${theme})`);
    }
    await session.execute(`localStorage.setItem("theme", "light")`);
  });

  it("draws the password reset and account creation screens in both themes without serious faults", async () => {
    const found = [];
    for (const theme of THEMES) {
      await session.execute(`localStorage.setItem("theme", arguments[0]);`, [theme]);
      await reload(session, "input[type=password]", "the sign-in screen after the reload");
      await click(session, { button: "Forgot password?" });
      await find(session, { button: "Send reset code" }, "the password reset form");
      await screenshot(session, `reset-password-${theme}`);
      const resetViolations = await axe(session);
      if (resetViolations.length) found.push(`reset-password-${theme}: axe ${resetViolations.join(" | ")}`);

      await reload(session, "input[type=password]", "the sign-in screen after the reload");
      await click(session, { link: "Create account" });
      await waitForPath(session, "/sign-up", 60_000);
      await find(session, "input[type=password]", "the account creation form");
      await screenshot(session, `sign-up-${theme}`);
      const signUpViolations = await axe(session);
      if (signUpViolations.length) found.push(`sign-up-${theme}: axe ${signUpViolations.join(" | ")}`);
      await click(session, { link: "Sign in" });
      await waitForPath(session, "/sign-in", 60_000);
    }
    await session.execute(`localStorage.setItem("theme", "light")`);
    assert.deepEqual(found, []);
  });

  it("draws every route in both themes and two languages without overlaps or serious faults", async () => {
    await signInFirstTime(session, { email, password });
    for (const theme of THEMES) {
      for (const language of LANGUAGES) {
        await setLook(session, theme, language);
        for (const route of ROUTES) {
          await goTo(session, route);
          const name = `${route === "/" ? "home" : route.slice(1)}-${theme}-${language}`;
          await screenshot(session, name);
          const overlaps = await session.execute(OVERLAPS);
          if (overlaps.length) problems.push(`${name}: overlapping controls ${overlaps.join("; ")}`);
          const { corners, out } = await session.execute(UNDER_WINDOW_BUTTONS);
          // GTK's default layout puts the buttons at the top right, where the screenshots show them.
          if (corners.length !== 1 || corners[0].x === 0) problems.push(`${name}: the page places the window's buttons at ${JSON.stringify(corners)}`);
          if (out.length) problems.push(`${name}: under the window's buttons: ${out.join("; ")}`);
          // The rules do not change with the language: one pass per theme.
          if (language === LANGUAGES[0]) {
            const violations = await axe(session);
            if (violations.length) problems.push(`${name}: axe ${violations.join(" | ")}`);
          }
        }
      }
    }
    await setLook(session, "light", "en");
    assert.deepEqual(problems, []);
  });

  it("draws the open menus, the note editor's colours and a filled finance page in both themes", async () => {
    // One expense this month, as the first entry a user makes.
    const now = new Date().toISOString();
    await session.execute(
      `localStorage.setItem("ulmio:finance", JSON.stringify({ version: 0, state: { transactions: [
         { id: "walk-1", amount: 42.5, type: "expense", categoryId: "food", description: "Lunch", date: arguments[0], createdAt: arguments[0], updatedAt: arguments[0] }] } }));`,
      [now],
    );
    const found = [];
    for (const theme of THEMES) {
      await setLook(session, theme, "en");
      await goTo(session, "/finances");
      await screenshot(session, `finances-filled-${theme}`);
      const overlaps = await session.execute(OVERLAPS);
      if (overlaps.length) found.push(`finances-filled-${theme}: overlapping controls ${overlaps.join("; ")}`);
      // The expense chart and its legend side by side, not one over the other.
      const chart = await session.execute(`
        const svg = document.querySelector('.recharts-pie')?.closest('svg');
        const legend = [...document.querySelectorAll('span, p, li')].find((el) => /Food & Dining/.test(el.textContent) && el.children.length === 0);
        if (!svg || !legend) return null;
        const a = svg.getBoundingClientRect(), b = legend.getBoundingClientRect();
        return { overlap: a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom };`);
      if (!chart) found.push(`finances-filled-${theme}: no expense chart with its legend`);
      else if (chart.overlap) found.push(`finances-filled-${theme}: the expense chart covers its legend`);
      const violations = await axe(session);
      if (violations.length) found.push(`finances-filled-${theme}: axe ${violations.join(" | ")}`);

      // The navigation bar's tools menu.
      await click(session, '[data-slot="nav-tools"]');
      await find(session, '[role="menu"]', "the tools menu");
      await settle(session, "the tools menu to open");
      await screenshot(session, `tools-menu-${theme}`);
      const menuViolations = await axe(session);
      if (menuViolations.length) found.push(`tools-menu-${theme}: axe ${menuViolations.join(" | ")}`);
      await press(session, "\uE00C");
      await waitFor(async () => !(await session.execute("return !!document.querySelector('[role=menu]')")), "the menu to close");

      // A new note in the editor, with the text colours open.
      await goTo(session, "/notes");
      await click(session, '[data-slot="notes-new"], button[aria-label="New note"]');
      await find(session, '[data-slot="rich-text-content"] .ProseMirror', "the note editor");
      await click(session, 'button[aria-label="Text color"]');
      await find(session, '[role="group"][aria-label="Palette 1"]', "the text colours");
      await settle(session, "the colours to open");
      await screenshot(session, `note-colours-${theme}`);
      const editorViolations = await axe(session);
      if (editorViolations.length) found.push(`note-colours-${theme}: axe ${editorViolations.join(" | ")}`);
      await press(session, "\uE00C");
      // Leave the editor through the app, which saves the note, before the next reload.
      await goTo(session, "/notes");
    }
    await setLook(session, "light", "en");
    assert.deepEqual(found, []);
  });

  it("reaches every navigation control and the account menu with Tab alone", async () => {
    await goTo(session, "/");
    await session.execute("document.activeElement?.blur(); document.body.focus();");
    const seen = [];
    for (let i = 0; i < 14; i++) {
      await press(session, TAB);
      seen.push(await focused(session));
    }
    const slots = seen.map((f) => f?.slot);
    assert.equal(slots[0], "skip-link", `the first stop is the skip link: ${JSON.stringify(seen)}`);
    assert.equal(slots.filter((s) => s === "nav-button").length, 5, JSON.stringify(seen));
    assert.ok(slots.includes("nav-tools") && slots.includes("agent-pill"), JSON.stringify(seen));
    assert.ok(slots.includes("user-button"), `the account menu is reached: ${JSON.stringify(seen)}`);
  });

  it("sends a message and answers an approval without the pointer", async () => {
    await goTo(session, "/agent");
    const composer = await find(session, "[data-slot=agent-layer] textarea", "the composer");
    // Tab from the page's start to the composer, as a keyboard user does.
    await session.execute("document.activeElement?.blur();");
    let reached = false;
    for (let i = 0; i < 40 && !reached; i++) {
      await press(session, TAB);
      reached = await session.execute("return document.activeElement?.tagName === 'TEXTAREA'");
    }
    assert.ok(reached, `Tab reaches the composer\n${await describePage(session)}`);
    assert.ok(composer);
    await session.cmd("POST", "/actions", {
      actions: [{ type: "key", id: "keyboard", actions: [..."hello from the keyboard"].flatMap((value) => [{ type: "keyDown", value }, { type: "keyUp", value }]) }],
    });
    await press(session, ENTER);
    await waitFor(
      () => session.execute("return document.querySelector('[data-slot=agent-layer]').innerText.includes('hello from the keyboard') && !document.querySelector('[data-slot=agent-layer] textarea').value"),
      "the message in the conversation",
    );

    const folder = join(process.env.HOME, "Keyboard");
    mkdirSync(folder, { recursive: true });
    const ask = async (reason) => {
      const queued = await service.call("POST", "/__control/desktop/enqueue", {
        method: "fs:grantAccess",
        payload: { path: folder, reason },
      });
      assert.equal(queued.status, 200, JSON.stringify(queued.body));
      await find(session, "[data-slot=approval-dialog]", "the approval question");
      return queued.body.request_id;
    };
    const dialogClosed = () =>
      waitFor(async () => !(await session.execute("return !!document.querySelector('[data-slot=approval-dialog]')")), "the dialog to close");
    // The dialog denies by itself after 30 s, so nothing slow comes between its opening and the
    // key press. It opens on Deny (the focus moves there once the dialog's opening has run, which
    // a busy machine may finish after the dialog shows); Enter answers it.
    const requestId = await ask("keyboard check");
    await waitFor(async () => /Deny/.test((await focused(session))?.name ?? ""), "the focus on Deny");
    await press(session, ENTER);
    await dialogClosed();
    const answer = await waitFor(async () => {
      const got = await service.call("GET", `/__control/desktop/results/${requestId}?wait_seconds=5`);
      return got.status === 200 ? got.body[0] : null;
    }, "the answer to reach the service");
    assert.ok(answer.body.error, `the refusal reaches the service: ${JSON.stringify(answer.body)}`);

    // The picture and the accessibility check, on a second question: on a busy machine they can
    // take longer than the dialog waits. Escape then denies it, if it is still open.
    await ask("look check");
    await screenshot(session, "approval-dialog");
    assert.deepEqual(await axe(session), [], "axe with the approval dialog open");
    await press(session, ESCAPE);
    await dialogClosed();
  });
});
