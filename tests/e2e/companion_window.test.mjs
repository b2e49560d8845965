// The floating companion under a real window manager (openbox) and compositor (xcompmgr): where
// it appears, the hints it carries, its remembered position across runs, closing from its own
// menu, and the narrow rights of its page.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { existsSync, readFileSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { startApp, waitFor } from "./lib/webdriver.mjs";

const LONG = 60000;
const dataHome = process.env.XDG_DATA_HOME ?? "";

// companion.json in the app's data folder (named by the build's identifier).
function storeFile() {
  const dir = existsSync(dataHome) && readdirSync(dataHome).find((d) => d.startsWith("app.ulmio.desktop"));
  return dir ? join(dataHome, dir, "companion.json") : "";
}

function x(cmd, args) {
  return execFileSync(cmd, args, { encoding: "utf8" });
}

// The companion's X window: its client window (the one carrying the title).
function companionWindow() {
  try {
    return x("xdotool", ["search", "--name", "^Ulmio Companion$"]).trim().split("\n")[0] || null;
  } catch {
    return null;  // not mapped yet
  }
}

function absolutePosition(id) {
  const info = x("xwininfo", ["-id", id]);
  return {
    x: Number(/Absolute upper-left X:\s+(-?\d+)/.exec(info)[1]),
    y: Number(/Absolute upper-left Y:\s+(-?\d+)/.exec(info)[1]),
    depth: Number(/Depth:\s+(\d+)/.exec(info)[1]),
    mapped: /Map State:\s+IsViewable/.test(info),
  };
}

function storedPosition() {
  const file = storeFile();
  if (!file || !existsSync(file)) return null;
  try {
    return JSON.parse(readFileSync(file, "utf8")).position ?? null;
  } catch {
    return null;
  }
}

// Finds the companion's web view among the driver's windows and makes it current.
async function switchToCompanion(session) {
  const main = await session.cmd("GET", "/window");
  const handle = await waitFor(async () => {
    const handles = await session.cmd("GET", "/window/handles");
    return handles.find((h) => h !== main);
  }, "the companion's web view", LONG);
  await session.cmd("POST", "/window", { handle });
  await waitFor(async () => (await session.execute("return document.readyState")) === "complete", "the companion page", LONG);
  return main;
}

async function enableCompanion(session) {
  const answer = await session.invoke("set_companion_enabled", { enabled: true });
  assert.deepEqual(answer, { ok: true, status: 200, value: null });
  const id = await waitFor(companionWindow, "the companion window to map", LONG);
  await waitFor(() => absolutePosition(id).mapped, "the companion window to be viewable", LONG);
  return id;
}

describe("the companion window", () => {
  const helpers = [];
  let driver;
  let session;

  before(async () => {
    // A window manager that honours the EWMH hints, and a compositor for the transparent visual.
    for (const program of ["openbox", "xcompmgr"]) {
      const child = spawn(program, [], { stdio: "ignore" });
      helpers.push(child);
    }
    await waitFor(() => {
      try {
        return /_NET_SUPPORTING_WM_CHECK\(WINDOW\)/.test(x("xprop", ["-root", "_NET_SUPPORTING_WM_CHECK"]));
      } catch {
        return false;
      }
    }, "openbox to manage the screen", LONG);
    ({ driver, session } = await startApp());
  });
  after(async () => {
    await session?.end();
    await driver?.stop();
    for (const child of helpers) child.kill();
  });

  it("appears at the top of the work area clear of the main window's bar, transparent, above, sticky, out of the taskbar", async () => {
    const id = await enableCompanion(session);
    const where = absolutePosition(id);
    // Xvfb's 1280 x 1024 screen with no panel: centred at (1280 - 148) / 2 = 566, 8 below the
    // top, unless that covers the band at the top of the main window, which has its navigation
    // bar: then beside the window.
    const main = await session.cmd("GET", "/window/rect");
    const overlaps = (x, y, box) => x < box.x + box.width && box.x < x + 148 && y < box.y + box.height && box.y < y + 148;
    const band = { x: main.x, y: main.y, width: main.width, height: 64 };
    assert.equal(where.y, 8);
    if (!overlaps(566, 8, band)) assert.equal(where.x, 566);
    assert.ok(!overlaps(where.x, where.y, band), `the companion at ${where.x} covers the bar of ${JSON.stringify(main)}`);
    assert.ok(where.x >= 0 && where.x + 148 <= 1280, `inside the screen: ${where.x}`);
    assert.equal(where.depth, 32, "an RGBA visual");

    const props = x("xprop", ["-id", id]);
    const state = /_NET_WM_STATE\(ATOM\) = (.*)/.exec(props)?.[1] ?? "";
    // Openbox keeps a sticky window on every desktop rather than in its state.
    for (const atom of ["_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"]) {
      assert.match(state, new RegExp(atom), `${atom} in ${state}`);
    }
    assert.match(props, /_NET_WM_DESKTOP\(CARDINAL\) = 4294967295/, "on every desktop");
    assert.match(props, /_MOTIF_WM_HINTS\(_MOTIF_WM_HINTS\) = 0x2, 0x0, 0x0/, "no decorations");
    assert.match(props, /Client accepts input or input focus: False/, "takes no focus");
    assert.match(props, /WM_NAME\(\w+\) = "Ulmio Companion"/);

    // Enabling again keeps the one window where it is.
    await session.invoke("set_companion_enabled", { enabled: true });
    assert.deepEqual(absolutePosition(id), where);
  });

  it("refuses its page every command that only the main window may use", async () => {
    const main = await switchToCompanion(session);
    try {
      assert.equal(await session.execute("return window.__ULMIO_SHELL_WINDOW__.label"), "companion");
      assert.equal(await session.execute("return document.title"), "Ulmio Companion");
      for (const [command, args] of [
        ["plugin:store|load", { path: "companion.json" }],
        ["plugin:app|version", {}],
        ["plugin:event|listen", { event: "companion://closed", handler: 1 }],
        ["plugin:fs|read_text_file", { path: "/etc/hostname" }],
      ]) {
        const answer = await session.invoke(command, args);
        assert.equal(answer.ok, false, `${command} refused`);
        assert.match(String(answer.value), /not allowed/i, `${command}: ${answer.value}`);
      }
    } finally {
      await session.cmd("POST", "/window", { handle: main });
    }
  });

  it("remembers where it was moved", async () => {
    const id = companionWindow();
    x("xdotool", ["windowmove", id, "300", "400"]);
    await waitFor(() => {
      const p = absolutePosition(id);
      return p.x === 300 && p.y === 400;
    }, "the companion to move", LONG);
    await waitFor(() => {
      const p = storedPosition();
      return p?.x === 300 && p?.y === 400;
    }, "companion.json to hold the new position", LONG);
  });

  it("closes from its own menu and tells the main window first", async () => {
    await session.executeAsync(`
      window.__closedEvents = [];
      const id = 424242;
      window.__ULMIO_SHELL_EVENTS__.register(id, "companion://closed", (e) => window.__closedEvents.push(e.payload));
      const r = await fetch("ipc://localhost/" + encodeURIComponent("plugin:event|listen"),
                            { method: "POST", body: JSON.stringify({ event: "companion://closed", handler: id }) });
      if (!r.ok) throw new Error(await r.text());`);

    const id = companionWindow();
    const main = await switchToCompanion(session);
    let item;
    try {
      // A real secondary click on the sprite, then a real click on the menu's only item.
      x("xdotool", ["mousemove", "--window", id, "74", "74", "click", "3"]);
      item = await waitFor(
        () => session.execute(`const m = document.querySelector(".companion-menu");
          if (m.hidden) return null;
          const r = document.querySelector(".companion-menu__item").getBoundingClientRect();
          return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2), text: m.textContent.trim() };`),
        "the companion menu", LONG);
      assert.equal(item.text, "Close companion");
    } finally {
      await session.cmd("POST", "/window", { handle: main });
    }
    x("xdotool", ["mousemove", "--window", id, String(item.x), String(item.y), "click", "1"]);

    await waitFor(() => companionWindow() === null, "the companion window to go", LONG);
    const events = await waitFor(() => session.execute("return window.__closedEvents.length ? window.__closedEvents : null"),
      "companion://closed in the main window", LONG);
    assert.deepEqual(events, [null]);
    assert.deepEqual(storedPosition(), { x: 300, y: 400 });
  });

  it("opens at the remembered place in the next run", async () => {
    await session.end();
    await driver.stop();
    ({ driver, session } = await startApp());
    const id = await enableCompanion(session);
    const where = absolutePosition(id);
    assert.deepEqual([where.x, where.y], [300, 400]);
    const answer = await session.invoke("set_companion_enabled", { enabled: false });
    assert.equal(answer.ok, true);
    await waitFor(() => companionWindow() === null, "the companion window to go", LONG);
    // Turned on and off, moved, closed from its menu and started again: the app's log (its
    // stderr, both runs) holds no GTK complaint.
    const logFile = x(process.env.ULMIO_APP, ["--log-path"]).trim();
    assert.ok(existsSync(logFile), `${logFile} is missing`);
    const log = readFileSync(logFile, "utf8");
    assert.doesNotMatch(log, /Gtk-(CRITICAL|WARNING)/, log);
  });
});
