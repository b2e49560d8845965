// The companion without a compositing manager (openbox, i3 and plain X sessions often run none):
// the window is cut to the sprite's pixels, so the desktop shows around it instead of a black
// square, and it looks as it does under a compositor (xcompmgr).
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { startApp, waitFor } from "./lib/webdriver.mjs";

const LONG = 60000;
// The desktop's colour behind the companion.
const DESKTOP = [0x2a, 0x6f, 0x97];
const SHOTS = join(process.env.ULMIO_E2E_DIR ?? process.env.HOME, "screens");

const x = (cmd, args, options = {}) => execFileSync(cmd, args, { encoding: "utf8", ...options });

function companionWindow() {
  try {
    return x("xdotool", ["search", "--name", "^Ulmio Companion$"]).trim().split("\n")[0] || null;
  } catch {
    return null;
  }
}

function geometryOf(id) {
  const info = x("xwininfo", ["-id", id]);
  return {
    x: Number(/Absolute upper-left X:\s+(-?\d+)/.exec(info)[1]),
    y: Number(/Absolute upper-left Y:\s+(-?\d+)/.exec(info)[1]),
    width: Number(/Width:\s+(\d+)/.exec(info)[1]),
    height: Number(/Height:\s+(\d+)/.exec(info)[1]),
    mapped: /Map State:\s+IsViewable/.test(info),
  };
}

// The window's bounding shape: null when it has none (the whole rectangle shows).
function boundingShape(id) {
  const info = x("xwininfo", ["-shape", "-id", id]);
  const extents = /Window shape extents:\s+(\d+)x(\d+)/.exec(info);
  return extents ? { width: Number(extents[1]), height: Number(extents[2]) } : null;
}

/** The companion's part of the screen as raw RGB bytes, also saved as a PNG to look at. */
function grab(where, name) {
  mkdirSync(SHOTS, { recursive: true });
  const file = join(SHOTS, `${name}.png`);
  execFileSync("import", ["-window", "root", "-crop", `${where.width}x${where.height}+${where.x}+${where.y}`, "+repage", file]);
  return { width: where.width, rgb: execFileSync("convert", [file, "-depth", "8", "rgb:-"], { maxBuffer: 1 << 24 }) };
}

/** The desktop's colour as the screen shows it now, from its bottom-right corner where no window is. */
function desktopColour() {
  const rgb = execFileSync("import", ["-window", "root", "-crop", "1x1+1278+1022", "+repage", "-depth", "8", "rgb:-"]);
  return [...rgb.subarray(0, 3)];
}

const pixel = ({ rgb, width }, px, py) => [...rgb.subarray((py * width + px) * 3, (py * width + px) * 3 + 3)];
const near = (a, b, tolerance = 24) => a.every((v, i) => Math.abs(v - b[i]) <= tolerance);

/** The share of pixels that differ by more than a little between two grabs. */
function difference(a, b) {
  let differing = 0;
  for (let i = 0; i < a.rgb.length; i += 3) {
    if (!near([a.rgb[i], a.rgb[i + 1], a.rgb[i + 2]], [b.rgb[i], b.rgb[i + 1], b.rgb[i + 2]], 48)) differing++;
  }
  return differing / (a.rgb.length / 3);
}

/** The share of the pixels that show `desktop`. */
function desktopShare({ rgb }, desktop) {
  let shown = 0;
  for (let i = 0; i < rgb.length; i += 3) if (near([rgb[i], rgb[i + 1], rgb[i + 2]], desktop)) shown++;
  return shown / (rgb.length / 3);
}

/**
 * Compares the sprite of two grabs over different desktops: a pixel counts as different when it
 * shows the sprite in one and not the same in the other, or the desktop in one and not the other's
 * desktop (a shadow darkens it a little).
 */
function spriteDifference(a, desktopA, b, desktopB) {
  let differing = 0;
  for (let i = 0; i < a.rgb.length; i += 3) {
    const pa = [a.rgb[i], a.rgb[i + 1], a.rgb[i + 2]];
    const pb = [b.rgb[i], b.rgb[i + 1], b.rgb[i + 2]];
    const desktopInA = near(pa, desktopA);
    const same = desktopInA ? near(pb, desktopB, 48) : near(pa, pb, 48);
    if (!same) differing++;
  }
  return differing / (a.rgb.length / 3);
}

describe("the companion without a compositor", () => {
  let driver, session, compositor;

  before(async () => {
    x("xsetroot", ["-solid", `rgb:${DESKTOP.map((v) => v.toString(16)).join("/")}`]);
    ({ driver, session } = await startApp());
  });
  after(async () => {
    compositor?.kill();
    await session?.end();
    await driver?.stop();
  });

  it("is cut to the sprite, shows the desktop around it, and looks as it does with a compositor", async () => {
    const answer = await session.invoke("set_companion_enabled", { enabled: true });
    assert.equal(answer.ok, true, JSON.stringify(answer));
    const id = await waitFor(companionWindow, "the companion window", LONG);
    await waitFor(() => geometryOf(id).mapped, "the companion to show", LONG);
    const where = geometryOf(id);

    // Shaped once the page has drawn its sprite: smaller than the window, not empty.
    await waitFor(() => {
      const shape = boundingShape(id);
      return shape && shape.width > 0 && shape.width < where.width ? shape : null;
    }, "the companion's shape", LONG);
    // The shape follows the page a little after it draws: wait for two grabs that agree.
    let plain = grab(where, "companion-no-compositor");
    await waitFor(() => {
      const next = grab(where, "companion-no-compositor");
      const same = difference(next, plain) === 0;
      plain = next;
      return same;
    }, "the shaped companion to rest", LONG);
    const desktop = desktopColour();
    assert.ok(near(desktop, DESKTOP), `the desktop's colour: ${desktop}`);
    assert.ok(near(pixel(plain, 2, 2), desktop), `the desktop in the corner, not ${pixel(plain, 2, 2)}`);
    const around = desktopShare(plain, desktop);
    assert.ok(around > 0.2 && around < 0.95, `the desktop shows around the sprite (${(around * 100).toFixed(0)} % of the square)`);

    // With a compositor the shape goes and the transparent pixels are blended instead.
    compositor = spawn("xcompmgr", [], { stdio: "ignore" });
    await waitFor(() => boundingShape(id) === null, "the shape to go under the compositor", LONG);
    let blended = grab(where, "companion-compositor");
    await waitFor(() => {
      const next = grab(where, "companion-compositor");
      const same = difference(next, blended) === 0;
      blended = next;
      return same;
    }, "the composited companion to rest", LONG);
    // The compositor paints its own desktop (it ignores the plain root colour).
    const composited = desktopColour();
    assert.ok(near(pixel(blended, 2, 2), composited), `the desktop in the corner, not ${pixel(blended, 2, 2)}`);
    // The same sprite but for its soft edge, which only a compositor blends.
    const apart = spriteDifference(plain, desktop, blended, composited);
    writeFileSync(join(SHOTS, "companion-difference.txt"), `${apart}\n`);
    assert.ok(apart < 0.08, `${(apart * 100).toFixed(1)} % of the pixels differ`);
  });
});
