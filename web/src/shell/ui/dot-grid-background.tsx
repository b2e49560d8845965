import { useEffect, useRef, type ComponentProps } from "react";
import { cn } from "./cn";
import {
  animationTime,
  backgroundShade,
  blendSprite,
  clampPixelRatio,
  dotBrightness,
  frameToBytes,
  GLOW_STEPS_PER_POINT,
  glowBlur,
  glowStep,
  layoutDots,
  resolveDotColours,
  spritePixels,
  type Dot,
  type DotColourOptions,
  type SpritePixels,
} from "./dot-grid";
import { motionAllowed, subscribeMotion } from "./motion";
import { readAppearance, subscribeAppearance } from "./use-appearance";

interface DotSprite {
  image: HTMLCanvasElement;
  /** Points from the sprite's corner to the dot's centre, and its side, in points. */
  centre: number;
  size: number;
  /** Its pixels for the frame composer, read when first needed; null where they cannot be read. */
  pixels?: SpritePixels | null;
}

function pixelsOf(sprite: DotSprite): SpritePixels | null {
  if (sprite.pixels === undefined) {
    const { width, height } = sprite.image;
    const context = sprite.image.getContext("2d");
    sprite.pixels =
      context && typeof context.getImageData === "function"
        ? spritePixels(context.getImageData(0, 0, width, height).data, width, height)
        : null;
  }
  return sprite.pixels;
}

// Under software rendering, a thousand small image copies a frame kept the page's one thread busy
// for most of each frame (60–100 ms), holding up everything else the page does meanwhile. The
// frame composed in script and handed over in one piece costs a fraction of that. The copies stay
// where the composer does not apply: a shade behind the dots, or a fractional pixel ratio.
interface FrameComposer {
  frame: Float32Array;
  image: ImageData;
}

function frameComposer(context: CanvasRenderingContext2D, canvas: HTMLCanvasElement, ratio: number): FrameComposer | null {
  if (!Number.isInteger(ratio) || typeof context.putImageData !== "function" || typeof context.createImageData !== "function") return null;
  if (canvas.width === 0 || canvas.height === 0) return null;
  const image = context.createImageData(canvas.width, canvas.height);
  return { frame: new Float32Array(image.data.length), image };
}

/** One dot filled in the dot colour with its glow, at the device's pixel ratio. */
function drawDotSprite(colours: { dot: string; glow: string }, radius: number, blur: number, ratio: number): DotSprite | null {
  // A canvas shadow fades out within about twice its blur.
  const centre = Math.ceil(radius + 2 * blur + 1);
  const size = 2 * centre;
  const image = document.createElement("canvas");
  image.width = Math.ceil(size * ratio);
  image.height = Math.ceil(size * ratio);
  const context = image.getContext("2d");
  if (!context) return null;
  context.setTransform(ratio, 0, 0, ratio, 0, 0);
  context.fillStyle = colours.dot;
  context.shadowColor = colours.glow;
  context.shadowBlur = blur * ratio;
  context.beginPath();
  context.arc(centre, centre, radius, 0, 2 * Math.PI);
  context.fill();
  return { image, centre, size };
}

export interface DotGridOptions extends Partial<DotColourOptions> {
  gap?: number;
  radius?: number;
  opacity?: number;
  backgroundOpacity?: number;
  speedMin?: number;
  speedMax?: number;
  speedScale?: number;
}

export type DotGridBackgroundProps = Omit<ComponentProps<"canvas">, "color"> & DotGridOptions;

/**
 * Fills its positioned container with a canvas of twinkling dots. The dots twinkle while the
 * window is in use and stand still at rest, when hidden and under reduced motion.
 */
export function DotGridBackground({
  gap = 12,
  radius = 2,
  color = "rgba(0,0,0,0.7)",
  darkColor,
  glowColor = "rgba(0, 170, 255, 0.85)",
  darkGlowColor,
  colorLightVar,
  colorDarkVar,
  glowColorLightVar,
  glowColorDarkVar,
  opacity = 0.6,
  backgroundOpacity = 0,
  speedMin = 0.4,
  speedMax = 1.3,
  speedScale = 1,
  className,
  ...props
}: DotGridBackgroundProps) {
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const colourOptions: DotColourOptions = {
    color,
    darkColor,
    glowColor,
    darkGlowColor,
    colorLightVar,
    colorDarkVar,
    glowColorLightVar,
    glowColorDarkVar,
  };
  // The running loop reads the latest drawing options without restarting.
  const drawing = useRef({ radius, opacity, backgroundOpacity, speedScale });
  drawing.current = { radius, opacity, backgroundOpacity, speedScale };
  const colourKey = JSON.stringify(colourOptions);

  useEffect(() => {
    const canvas = canvasRef.current;
    const context = canvas?.getContext("2d");
    const container = canvas?.parentElement;
    if (!canvas || !context || !container) return;

    let width = 0;
    let height = 0;
    let ratio = 1;
    let dots: Dot[] = [];
    let colours = { dot: color, glow: glowColor };
    let sprites = new Map<number, DotSprite | null>();
    let spriteRadius = -1;
    // Its buffers (16 bytes a pixel and the image) and the sprites' pixels exist only while the
    // dots move: a still grid keeps nothing beside its canvas and sprites.
    let composer: FrameComposer | null = null;
    let copiesOnly = false;
    let onScreen = true;
    let frame = 0;
    // The animation clock stands still while the loop rests, so that it resumes where it stopped.
    let frozenAt = 0;
    let clockOffset: number | null = null;

    const readVar = (name: string) =>
      getComputedStyle(container).getPropertyValue(name) || getComputedStyle(document.documentElement).getPropertyValue(name);
    const recolour = () => {
      colours = resolveDotColours(readAppearance() === "dark", JSON.parse(colourKey) as DotColourOptions, readVar);
      sprites = new Map();
    };
    const resize = () => {
      const box = container.getBoundingClientRect();
      width = box.width;
      height = box.height;
      ratio = clampPixelRatio(window.devicePixelRatio);
      canvas.width = Math.round(width * ratio);
      canvas.height = Math.round(height * ratio);
      context.setTransform(ratio, 0, 0, ratio, 0, 0);
      dots = layoutDots(width, height, gap, speedMin, speedMax);
      sprites = new Map();
      composer = null;
    };
    // A dot with its glow, drawn once per glow step and then copied: blurring every dot in every
    // frame is what made the page expensive.
    const spriteFor = (blur: number, radius: number): DotSprite | null => {
      const step = glowStep(blur);
      let sprite = sprites.get(step);
      if (sprite === undefined) {
        sprite = drawDotSprite(colours, radius, step / GLOW_STEPS_PER_POINT, ratio);
        sprites.set(step, sprite);
      }
      return sprite;
    };
    const animating = () => onScreen && motionAllowed() && drawing.current.speedScale > 0;

    // The whole frame in script, then one hand-over; false (nothing drawn) when a sprite's pixels
    // cannot be read, and the copies draw it instead.
    const composeFrame = (target: FrameComposer, radius: number, opacity: number, time: number): boolean => {
      const { frame: pixels, image } = target;
      pixels.fill(0);
      for (const dot of dots) {
        const brightness = dotBrightness(time, dot.speed, dot.phase);
        const sprite = spriteFor(glowBlur(brightness), radius);
        if (!sprite) continue;
        const spritePixels = pixelsOf(sprite);
        if (!spritePixels) return false;
        const left = Math.round((dot.x - sprite.centre) * ratio);
        const top = Math.round((dot.y - sprite.centre) * ratio);
        blendSprite(pixels, image.width, image.height, spritePixels, left, top, brightness * opacity);
      }
      frameToBytes(pixels, image.data);
      context.putImageData(image, 0, 0);
      return true;
    };
    const draw = (frameMs: number) => {
      frame = 0;
      if (!onScreen) return;
      const moving = animating();
      if (moving) {
        clockOffset ??= frameMs - frozenAt;
        frozenAt = frameMs - clockOffset;
        frame = requestAnimationFrame(draw);
      } else {
        clockOffset = null;
      }
      const options = drawing.current;
      if (options.radius !== spriteRadius) {
        sprites = new Map();
        spriteRadius = options.radius;
      }
      const shade = backgroundShade(width, height, options.backgroundOpacity);
      // The sprites carry the colours; the canvas keeps the dot colour as its fill for anyone
      // who asks which colour the grid draws in.
      context.fillStyle = colours.dot;
      const time = animationTime(frozenAt, options.speedScale);
      if (shade || copiesOnly) composer = null;
      else composer ??= frameComposer(context, canvas, ratio);
      if (composer) {
        const composed = composeFrame(composer, options.radius, options.opacity, time);
        if (!moving || !composed) composer = null;
        if (!moving) for (const sprite of sprites.values()) if (sprite) sprite.pixels = undefined;
        if (composed) return;
        // Sprites whose pixels cannot be read stay so: the copies draw from now on.
        copiesOnly = true;
      }
      context.clearRect(0, 0, width, height);
      if (shade) {
        const gradient = context.createRadialGradient(
          shade.inner.x,
          shade.inner.y,
          shade.inner.r,
          shade.outer.x,
          shade.outer.y,
          shade.outer.r,
        );
        gradient.addColorStop(0, "rgba(0,0,0,0)");
        gradient.addColorStop(1, `rgba(0,0,0,${shade.alpha})`);
        context.globalAlpha = 1;
        context.fillStyle = gradient;
        context.fillRect(0, 0, width, height);
      }
      context.fillStyle = colours.dot;
      for (const dot of dots) {
        const brightness = dotBrightness(time, dot.speed, dot.phase);
        const sprite = spriteFor(glowBlur(brightness), options.radius);
        if (!sprite) continue;
        context.globalAlpha = brightness * options.opacity;
        context.drawImage(sprite.image, dot.x - sprite.centre, dot.y - sprite.centre, sprite.size, sprite.size);
      }
    };
    // Draws the next frame, and keeps drawing while animation may run.
    const wake = () => {
      if (frame === 0) frame = requestAnimationFrame(draw);
    };
    const redraw = () => {
      resize();
      wake();
    };

    recolour();
    resize();
    const stopAppearance = subscribeAppearance(() => {
      recolour();
      wake();
    });
    const stopMotion = subscribeMotion(wake);
    const resizeObserver = typeof ResizeObserver === "function" ? new ResizeObserver(redraw) : null;
    resizeObserver?.observe(container);
    window.addEventListener("resize", redraw);
    const visibility =
      typeof IntersectionObserver === "function"
        ? new IntersectionObserver(
            ([entry]) => {
              onScreen = entry.intersectionRatio >= 0.1;
              if (onScreen) wake();
            },
            { threshold: [0, 0.1] },
          )
        : null;
    visibility?.observe(container);
    wake();

    return () => {
      cancelAnimationFrame(frame);
      stopAppearance();
      stopMotion();
      resizeObserver?.disconnect();
      visibility?.disconnect();
      window.removeEventListener("resize", redraw);
      // WebKit keeps a dropped canvas's pixels until its next full collection, which may come
      // hundreds of screens later: hand them back as the grid goes.
      for (const sprite of sprites.values()) if (sprite) sprite.image.width = 0;
      canvas.width = 0;
      canvas.height = 0;
    };
    // Colours are captured through colourKey; the drawing options through a ref.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [gap, speedMin, speedMax, colourKey]);

  return (
    <canvas
      ref={canvasRef}
      aria-hidden
      data-slot="dot-grid-background"
      className={cn("pointer-events-none absolute inset-0 size-full", className)}
      {...props}
    />
  );
}
