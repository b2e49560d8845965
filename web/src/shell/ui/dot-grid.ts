// Geometry and timing of the twinkling dot grid, kept free of the DOM so it can be tested.

export interface Dot {
  x: number;
  y: number;
  /** Radians in [0, 2π). */
  phase: number;
  speed: number;
}

/**
 * Lays out a grid that overhangs every edge by one dot: columns and rows are counted
 * from −1, and odd rows are shifted right by half a gap.
 */
export function layoutDots(
  width: number,
  height: number,
  gap: number,
  speedMin: number,
  speedMax: number,
  random: () => number = Math.random,
): Dot[] {
  if (!(gap > 0) || !(width > 0) || !(height > 0)) return [];
  const columns = Math.ceil(width / gap) + 2;
  const rows = Math.ceil(height / gap) + 2;
  const slowest = Math.min(speedMin, speedMax);
  const fastest = Math.max(speedMin, speedMax);
  const dots: Dot[] = [];
  for (let row = -1; row < rows - 1; row++) {
    const shift = Math.abs(row) % 2 === 1 ? gap / 2 : 0;
    for (let column = -1; column < columns - 1; column++) {
      dots.push({
        x: column * gap + shift,
        y: row * gap,
        phase: random() * 2 * Math.PI,
        speed: slowest + random() * (fastest - slowest),
      });
    }
  }
  return dots;
}

/** Seconds of animation time for a frame timestamp in milliseconds; a negative scale freezes. */
export function animationTime(frameMs: number, speedScale: number): number {
  return (frameMs / 1000) * Math.max(speedScale, 0);
}

/** A triangle wave between 0.25 and 0.80 with a period of 2. */
export function dotBrightness(time: number, speed: number, phase: number): number {
  const raw = (time * speed + phase) % 2;
  const p = raw < 0 ? raw + 2 : raw;
  return 0.25 + 0.55 * (p < 1 ? p : 2 - p);
}

/** Blur of a dot's glow in points; dots at 0.6 brightness or below do not glow. */
export function glowBlur(brightness: number): number {
  return brightness > 0.6 ? (6 * (brightness - 0.6)) / 0.4 : 0;
}

/** Glow blurs are drawn in steps of this fraction of a point (too fine for the eye to see). */
export const GLOW_STEPS_PER_POINT = 8;

/** The step of a glow blur in points. */
export function glowStep(blur: number): number {
  return Math.round(Math.max(0, blur) * GLOW_STEPS_PER_POINT);
}

export function clampPixelRatio(ratio: number): number {
  return Math.min(2, Math.max(1, Number.isFinite(ratio) ? ratio : 1));
}

export interface BackgroundShade {
  inner: { x: number; y: number; r: number };
  outer: { x: number; y: number; r: number };
  alpha: number;
}

/** The radial shade behind the dots, or null when it is switched off. */
export function backgroundShade(width: number, height: number, backgroundOpacity: number): BackgroundShade | null {
  if (!(backgroundOpacity > 0)) return null;
  return {
    inner: { x: 0.5 * width, y: 0.4 * height, r: 0.1 * Math.min(width, height) },
    outer: { x: 0.5 * width, y: 0.5 * height, r: 0.7 * Math.max(width, height) },
    alpha: Math.min(1, backgroundOpacity),
  };
}

/** Accepts a custom property name with or without its leading "--". */
export function customPropertyName(name: string): string {
  return name.startsWith("--") ? name : `--${name}`;
}

export interface DotColourOptions {
  color: string;
  darkColor?: string;
  glowColor: string;
  darkGlowColor?: string;
  colorLightVar?: string;
  colorDarkVar?: string;
  glowColorLightVar?: string;
  glowColorDarkVar?: string;
}

/** Picks the dot and glow colours; `readVar` returns a custom property's value or "" when unset. */
export function resolveDotColours(
  dark: boolean,
  options: DotColourOptions,
  readVar: (name: string) => string,
): { dot: string; glow: string } {
  const fromVar = (name?: string) => (name ? readVar(customPropertyName(name)).trim() : "") || undefined;
  if (dark) {
    return {
      dot: fromVar(options.colorDarkVar) ?? options.darkColor ?? options.color,
      glow: fromVar(options.glowColorDarkVar) ?? options.darkGlowColor ?? options.glowColor,
    };
  }
  return {
    dot: fromVar(options.colorLightVar) ?? options.color,
    glow: fromVar(options.glowColorLightVar) ?? options.glowColor,
  };
}

/**
 * A dot's picture as the frame composer takes it: its visible pixels only, each with its place
 * in the picture and its colour premultiplied by its alpha, in [0, 1].
 */
export interface SpritePixels {
  xs: Int32Array;
  ys: Int32Array;
  /** r, g, b, a for each listed pixel. */
  colour: Float32Array;
}

/** The visible pixels of a picture given as straight-alpha RGBA bytes (ImageData's form). */
export function spritePixels(rgba: ArrayLike<number>, width: number, height: number): SpritePixels {
  const xs: number[] = [];
  const ys: number[] = [];
  const colour: number[] = [];
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const i = 4 * (y * width + x);
      const a = rgba[i + 3] / 255;
      if (a === 0) continue;
      xs.push(x);
      ys.push(y);
      colour.push((rgba[i] / 255) * a, (rgba[i + 1] / 255) * a, (rgba[i + 2] / 255) * a, a);
    }
  }
  return { xs: Int32Array.from(xs), ys: Int32Array.from(ys), colour: Float32Array.from(colour) };
}

/**
 * Lays a picture over a frame of premultiplied RGBA floats with its corner at the whole pixel
 * (left, top) and the given opacity, as a canvas's source-over does; what falls outside the frame
 * is left out.
 */
export function blendSprite(
  frame: Float32Array,
  frameWidth: number,
  frameHeight: number,
  sprite: SpritePixels,
  left: number,
  top: number,
  opacity: number,
): void {
  const { xs, ys, colour } = sprite;
  for (let p = 0; p < xs.length; p++) {
    const x = left + xs[p];
    const y = top + ys[p];
    if (x < 0 || y < 0 || x >= frameWidth || y >= frameHeight) continue;
    const i = 4 * (y * frameWidth + x);
    const c = 4 * p;
    const alpha = colour[c + 3] * opacity;
    const keep = 1 - alpha;
    frame[i] = colour[c] * opacity + frame[i] * keep;
    frame[i + 1] = colour[c + 1] * opacity + frame[i + 1] * keep;
    frame[i + 2] = colour[c + 2] * opacity + frame[i + 2] * keep;
    frame[i + 3] = alpha + frame[i + 3] * keep;
  }
}

/** The frame as the straight-alpha RGBA bytes that ImageData holds. */
export function frameToBytes(frame: Float32Array, out: Uint8ClampedArray): void {
  for (let i = 0; i < frame.length; i += 4) {
    const a = frame[i + 3];
    if (a <= 0) {
      out[i] = out[i + 1] = out[i + 2] = out[i + 3] = 0;
      continue;
    }
    const scale = 255 / a;
    out[i] = frame[i] * scale;
    out[i + 1] = frame[i + 1] * scale;
    out[i + 2] = frame[i + 2] * scale;
    out[i + 3] = a * 255;
  }
}
