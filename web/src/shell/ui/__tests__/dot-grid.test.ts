import { describe, expect, it } from "vitest";
import {
  animationTime,
  backgroundShade,
  blendSprite,
  clampPixelRatio,
  customPropertyName,
  dotBrightness,
  frameToBytes,
  glowBlur,
  layoutDots,
  resolveDotColours,
  spritePixels,
} from "../dot-grid";

const fixedRandom = (value: number) => () => value;

describe("layoutDots", () => {
  it("overhangs every edge by one dot and shifts odd rows by half a gap", () => {
    const dots = layoutDots(24, 12, 12, 1, 1, fixedRandom(0));
    // ceil(24/12)+2 = 4 columns, ceil(12/12)+2 = 3 rows, both counted from -1.
    expect(dots).toHaveLength(12);
    const rows = [...new Set(dots.map((dot) => dot.y))];
    expect(rows).toEqual([-12, 0, 12]);
    expect(dots.filter((dot) => dot.y === 0).map((dot) => dot.x)).toEqual([-12, 0, 12, 24]);
    expect(dots.filter((dot) => dot.y === -12).map((dot) => dot.x)).toEqual([-6, 6, 18, 30]);
    expect(dots.filter((dot) => dot.y === 12).map((dot) => dot.x)).toEqual([-6, 6, 18, 30]);
  });

  it.each([
    [100, 100, 12, 11 * 11],
    [1, 1, 12, 9],
    [0, 100, 12, 0],
    [100, 100, 0, 0],
  ])("a %i by %i container with gap %i has %i dots", (width, height, gap, count) => {
    expect(layoutDots(width, height, gap, 0.4, 1.3)).toHaveLength(count);
  });

  it("draws random phases in [0, 2π) and speeds between the two bounds", () => {
    for (const dot of layoutDots(200, 200, 10, 0.4, 1.3)) {
      expect(dot.phase).toBeGreaterThanOrEqual(0);
      expect(dot.phase).toBeLessThan(2 * Math.PI);
      expect(dot.speed).toBeGreaterThanOrEqual(0.4);
      expect(dot.speed).toBeLessThanOrEqual(1.3);
    }
  });

  it("swaps a minimum speed that is larger than the maximum", () => {
    const [slow] = layoutDots(10, 10, 10, 2, 1, fixedRandom(0));
    const [fast] = layoutDots(10, 10, 10, 2, 1, fixedRandom(0.999999));
    expect(slow.speed).toBe(1);
    expect(fast.speed).toBeCloseTo(2, 5);
  });
});

describe("dotBrightness", () => {
  it.each([
    [0, 0.25],
    [0.5, 0.525],
    [1, 0.8],
    [1.5, 0.525],
    [2, 0.25],
    [3, 0.8],
  ])("at phase position %f is %f", (position, brightness) => {
    expect(dotBrightness(position, 1, 0)).toBeCloseTo(brightness, 10);
  });

  it("stays within 0.25 and 0.80 for any time, speed and phase", () => {
    for (let i = 0; i < 500; i++) {
      const b = dotBrightness(i * 0.37, 0.4 + (i % 9) * 0.1, (i * 0.61) % (2 * Math.PI));
      expect(b).toBeGreaterThanOrEqual(0.25);
      expect(b).toBeLessThanOrEqual(0.8 + 1e-12);
    }
  });

  it("freezes every dot at its phase when the speed scale is 0 or negative", () => {
    for (const scale of [0, -3]) {
      const early = dotBrightness(animationTime(1_000, scale), 1.1, 0.7);
      const late = dotBrightness(animationTime(987_654, scale), 1.1, 0.7);
      expect(late).toBe(early);
      expect(early).toBeCloseTo(dotBrightness(0, 1.1, 0.7));
    }
  });
});

describe("glowBlur", () => {
  it.each([
    [0.25, 0],
    [0.6, 0],
    [0.7, 1.5],
    [0.8, 3],
  ])("brightness %f glows with a blur of %f points", (brightness, blur) => {
    expect(glowBlur(brightness)).toBeCloseTo(blur, 10);
  });
});

describe("canvas sizing and shading", () => {
  it.each([
    [0.5, 1],
    [1, 1],
    [1.5, 1.5],
    [3, 2],
    [Number.NaN, 1],
  ])("clamps a device pixel ratio of %f to %f", (ratio, clamped) => {
    expect(clampPixelRatio(ratio)).toBe(clamped);
  });

  it("paints no shade at background opacity 0 and clamps it to 1", () => {
    expect(backgroundShade(400, 200, 0)).toBeNull();
    expect(backgroundShade(400, 200, 3)).toEqual({
      inner: { x: 200, y: 80, r: 20 },
      outer: { x: 200, y: 100, r: 280 },
      alpha: 1,
    });
  });
});

describe("resolveDotColours", () => {
  const options = {
    color: "black",
    darkColor: "white",
    glowColor: "blue",
    colorLightVar: "dot-light",
    colorDarkVar: "--dot-dark",
    glowColorDarkVar: "glow-dark",
  };

  it("prefers the custom properties, with or without their leading dashes", () => {
    const vars: Record<string, string> = { "--dot-light": " red ", "--dot-dark": "pink", "--glow-dark": "cyan" };
    const read = (name: string) => vars[name] ?? "";
    expect(resolveDotColours(false, options, read)).toEqual({ dot: "red", glow: "blue" });
    expect(resolveDotColours(true, options, read)).toEqual({ dot: "pink", glow: "cyan" });
  });

  it("falls back to the dark colours, then to the light ones, when no property is set", () => {
    const read = () => "";
    expect(resolveDotColours(true, options, read)).toEqual({ dot: "white", glow: "blue" });
    expect(resolveDotColours(true, { color: "black", glowColor: "blue" }, read)).toEqual({ dot: "black", glow: "blue" });
    expect(resolveDotColours(false, options, read)).toEqual({ dot: "black", glow: "blue" });
  });

  it("normalises property names", () => {
    expect(customPropertyName("x")).toBe("--x");
    expect(customPropertyName("--x")).toBe("--x");
  });
});

describe("composing a frame in script", () => {
  // A 2×2 picture: opaque red, transparent, half-transparent white, nothing.
  const picture = spritePixels([255, 0, 0, 255, 9, 9, 9, 0, 255, 255, 255, 128, 0, 0, 0, 0], 2, 2);
  const half = 128 / 255;

  it("keeps only the visible pixels, premultiplied", () => {
    expect([...picture.xs]).toEqual([0, 0]);
    expect([...picture.ys]).toEqual([0, 1]);
    expect([...picture.colour].map((v) => +v.toFixed(3))).toEqual([
      1,
      0,
      0,
      1,
      +half.toFixed(3),
      +half.toFixed(3),
      +half.toFixed(3),
      +half.toFixed(3),
    ]);
  });

  // Where a picture lands on a 3×3 frame, and which frame pixels it covers: the dots overhang
  // every edge, so a picture may start left of or above the frame or run past its far edges,
  // and nothing of it may wrap round onto the next or previous row.
  it.each([
    { left: 0, top: 0, covered: [0, 3] },
    { left: 2, top: 1, covered: [5, 8] },
    { left: -1, top: 0, covered: [] },
    { left: 3, top: 0, covered: [] },
    { left: 2, top: 2, covered: [8] },
    { left: 0, top: -1, covered: [0] },
  ])("lays a picture at ($left, $top) on exactly its pixels inside the frame", ({ left, top, covered }) => {
    const frame = new Float32Array(3 * 3 * 4);
    blendSprite(frame, 3, 3, picture, left, top, 1);
    const touched = [...Array(9).keys()].filter((i) => frame[4 * i + 3] > 0);
    expect(touched).toEqual(covered);
  });

  it("blends like the canvas's source-over, with the dot's opacity, and reads back as straight colour", () => {
    const frame = new Float32Array(4);
    const red = spritePixels([255, 0, 0, 255], 1, 1);
    const blue = spritePixels([0, 0, 255, 255], 1, 1);
    blendSprite(frame, 1, 1, red, 0, 0, 0.5);
    blendSprite(frame, 1, 1, blue, 0, 0, 0.5);
    // Blue at 0.5 over red at 0.5: alpha 0.75, colour (0.25, 0, 0.5) premultiplied.
    expect([...frame].map((v) => +v.toFixed(3))).toEqual([0.25, 0, 0.5, 0.75]);
    const bytes = new Uint8ClampedArray(8);
    frameToBytes(Float32Array.from([...frame, 0, 0, 0, 0]), bytes);
    expect([...bytes]).toEqual([85, 0, 170, 191, 0, 0, 0, 0]);
  });
});
