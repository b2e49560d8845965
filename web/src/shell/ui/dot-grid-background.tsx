import { useEffect, useRef, type ComponentProps } from "react";
import { cn } from "./cn";
import {
  animationTime,
  backgroundShade,
  clampPixelRatio,
  dotBrightness,
  GLOW_STEPS_PER_POINT,
  glowBlur,
  glowStep,
  layoutDots,
  resolveDotColours,
  type Dot,
  type DotColourOptions,
} from "./dot-grid";
import { motionAllowed, subscribeMotion } from "./motion";
import { readAppearance, subscribeAppearance } from "./use-appearance";

interface DotSprite {
  image: HTMLCanvasElement;
  /** Points from the sprite's corner to the dot's centre, and its side, in points. */
  centre: number;
  size: number;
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
      context.clearRect(0, 0, width, height);
      const shade = backgroundShade(width, height, options.backgroundOpacity);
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
      // The sprites carry the colours; the canvas keeps the dot colour as its fill for anyone
      // who asks which colour the grid draws in.
      context.fillStyle = colours.dot;
      const time = animationTime(frozenAt, options.speedScale);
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
