import { useEffect, useRef, type ComponentProps } from "react";
import { cn } from "./cn";
import {
  animationTime,
  backgroundShade,
  clampPixelRatio,
  dotBrightness,
  glowBlur,
  layoutDots,
  resolveDotColours,
  type Dot,
  type DotColourOptions,
} from "./dot-grid";
import { readAppearance, subscribeAppearance } from "./use-appearance";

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

/** Fills its positioned container with a canvas of twinkling dots. */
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
    let visible = true;
    let frame = 0;

    const readVar = (name: string) =>
      getComputedStyle(container).getPropertyValue(name) || getComputedStyle(document.documentElement).getPropertyValue(name);
    const recolour = () => {
      colours = resolveDotColours(readAppearance() === "dark", JSON.parse(colourKey) as DotColourOptions, readVar);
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
    };

    const draw = (frameMs: number) => {
      frame = requestAnimationFrame(draw);
      if (!visible) return;
      const options = drawing.current;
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
        context.shadowBlur = 0;
        context.fillStyle = gradient;
        context.fillRect(0, 0, width, height);
      }
      const time = animationTime(frameMs, options.speedScale);
      context.fillStyle = colours.dot;
      context.shadowColor = colours.glow;
      for (const dot of dots) {
        const brightness = dotBrightness(time, dot.speed, dot.phase);
        context.shadowBlur = glowBlur(brightness) * ratio;
        context.globalAlpha = brightness * options.opacity;
        context.beginPath();
        context.arc(dot.x, dot.y, options.radius, 0, 2 * Math.PI);
        context.fill();
      }
    };

    recolour();
    resize();
    const stopAppearance = subscribeAppearance(recolour);
    const resizeObserver = typeof ResizeObserver === "function" ? new ResizeObserver(resize) : null;
    resizeObserver?.observe(container);
    window.addEventListener("resize", resize);
    const visibility =
      typeof IntersectionObserver === "function"
        ? new IntersectionObserver(([entry]) => (visible = entry.intersectionRatio >= 0.1), { threshold: [0, 0.1] })
        : null;
    visibility?.observe(container);
    frame = requestAnimationFrame(draw);

    return () => {
      cancelAnimationFrame(frame);
      stopAppearance();
      resizeObserver?.disconnect();
      visibility?.disconnect();
      window.removeEventListener("resize", resize);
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
