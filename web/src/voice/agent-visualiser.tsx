// The agent's tile decoration: a row of bars that light in patterns by the agent's state, over a
// glowing aura drawn by a fragment shader (a plain canvas gradient where WebGL is missing). Both
// follow the agent's audio level.
import { useEffect, useRef, useState } from "react";
import { cn } from "@/shell/ui/cn";
import type { AgentState, VoiceSession } from "./types";

export const AURA_COLOUR = "#1FD5F9";
const BAR_COUNT = 5;

/** The bars lit in a state at an animation step. */
export function litBars(state: AgentState, step: number): number[] {
  switch (state) {
    case "initializing":
    case "connecting":
    case "pre-connect-buffering":
      return [step % BAR_COUNT];
    case "listening":
      return step % 2 === 0 ? [2] : [];
    case "thinking": {
      const reach = step % 3;
      return [2 - reach, 2 + reach].filter((bar, i, all) => all.indexOf(bar) === i);
    }
    case "speaking":
      return [0, 1, 2, 3, 4];
    default:
      return [];
  }
}

/** How strongly the aura glows: the audio level while speaking, a quiet base otherwise. */
export function auraIntensity(state: AgentState, level: number): number {
  if (state === "speaking") return 0.35 + 0.65 * Math.min(1, level * 3);
  if (state === "thinking") return 0.3;
  if (state === "listening") return 0.2;
  if (state === "disconnected" || state === "failed") return 0;
  return 0.12;
}

function useStep(active: boolean, intervalMs: number): number {
  const [step, setStep] = useState(0);
  useEffect(() => {
    if (!active) return;
    const timer = setInterval(() => setStep((s) => s + 1), intervalMs);
    return () => clearInterval(timer);
  }, [active, intervalMs]);
  return step;
}

const VERTEX = `attribute vec2 p; void main() { gl_Position = vec4(p, 0.0, 1.0); }`;
const FRAGMENT = `precision mediump float;
uniform vec2 size; uniform float time; uniform float intensity; uniform vec3 colour;
void main() {
  vec2 uv = (gl_FragCoord.xy - 0.5 * size) / min(size.x, size.y);
  float r = length(uv);
  float a = atan(uv.y, uv.x);
  float ripple = 0.03 * sin(a * 6.0 + time * 1.7) + 0.02 * sin(a * 3.0 - time * 1.1);
  float ring = 0.2 + 0.1 * intensity + ripple * (0.4 + intensity);
  float glow = exp(-pow((r - ring) * 14.0, 2.0)) + 0.5 * exp(-r * r * 20.0) * intensity;
  float alpha = clamp(glow * (0.15 + 0.6 * intensity), 0.0, 0.85);
  gl_FragColor = vec4(colour * alpha, alpha);
}`;

function hexColour(hex: string): [number, number, number] {
  const n = parseInt(hex.slice(1), 16);
  return [((n >> 16) & 255) / 255, ((n >> 8) & 255) / 255, (n & 255) / 255];
}

interface Painter {
  paint(time: number, intensity: number): void;
  dispose(): void;
}

function webglPainter(canvas: HTMLCanvasElement, colour: string): Painter | null {
  if (typeof WebGLRenderingContext === "undefined") return null;
  const gl = canvas.getContext("webgl", { premultipliedAlpha: true, alpha: true });
  if (!gl) return null;
  const shader = (type: number, source: string) => {
    const s = gl.createShader(type);
    if (!s) return null;
    gl.shaderSource(s, source);
    gl.compileShader(s);
    return gl.getShaderParameter(s, gl.COMPILE_STATUS) ? s : null;
  };
  const vertex = shader(gl.VERTEX_SHADER, VERTEX);
  const fragment = shader(gl.FRAGMENT_SHADER, FRAGMENT);
  const program = gl.createProgram();
  if (!vertex || !fragment || !program) return null;
  gl.attachShader(program, vertex);
  gl.attachShader(program, fragment);
  gl.linkProgram(program);
  if (!gl.getProgramParameter(program, gl.LINK_STATUS)) return null;
  gl.useProgram(program);
  gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
  gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 1, -1, -1, 1, 1, 1]), gl.STATIC_DRAW);
  const position = gl.getAttribLocation(program, "p");
  gl.enableVertexAttribArray(position);
  gl.vertexAttribPointer(position, 2, gl.FLOAT, false, 0, 0);
  const [r, g, b] = hexColour(colour);
  gl.uniform3f(gl.getUniformLocation(program, "colour"), r, g, b);
  const size = gl.getUniformLocation(program, "size");
  const time = gl.getUniformLocation(program, "time");
  const intensity = gl.getUniformLocation(program, "intensity");
  const paint = (t: number, level: number) => {
    gl.viewport(0, 0, canvas.width, canvas.height);
    gl.uniform2f(size, canvas.width, canvas.height);
    gl.uniform1f(time, t);
    gl.uniform1f(intensity, level);
    gl.clearColor(0, 0, 0, 0);
    gl.clear(gl.COLOR_BUFFER_BIT);
    gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
  };
  // Pages hold only a few WebGL contexts; give this one back rather than wait for the collector.
  return { paint, dispose: () => gl.getExtension("WEBGL_lose_context")?.loseContext() };
}

function canvasPainter(canvas: HTMLCanvasElement, colour: string): Painter | null {
  if (typeof CanvasRenderingContext2D === "undefined") return null;
  const context = canvas.getContext("2d");
  if (!context) return null;
  const paint = (t: number, level: number) => {
    const { width, height } = canvas;
    const radius = (Math.min(width, height) / 2) * (0.45 + 0.25 * level + 0.03 * Math.sin(t * 1.7));
    context.clearRect(0, 0, width, height);
    const gradient = context.createRadialGradient(width / 2, height / 2, 0, width / 2, height / 2, radius);
    gradient.addColorStop(
      0,
      `${colour}${Math.round(40 + 180 * level)
        .toString(16)
        .padStart(2, "0")}`,
    );
    gradient.addColorStop(1, `${colour}00`);
    context.fillStyle = gradient;
    context.fillRect(0, 0, width, height);
  };
  return { paint, dispose: () => {} };
}

function Aura({ session, state, colour }: { session: VoiceSession; state: AgentState; colour: string }) {
  const canvasRef = useRef<HTMLCanvasElement | null>(null);
  const stateRef = useRef(state);
  stateRef.current = state;
  const wakeRef = useRef<() => void>(() => {});
  useEffect(() => {
    const canvas = canvasRef.current;
    if (!canvas || typeof requestAnimationFrame !== "function") return;
    const painter = webglPainter(canvas, colour) ?? canvasPainter(canvas, colour);
    if (!painter) return;
    let frame = 0;
    let shown = 0;
    const draw = (now: number) => {
      frame = 0;
      const target = auraIntensity(stateRef.current, session.agentAudioLevel());
      // Eases towards the target so that the glow breathes rather than flickers.
      shown += (target - shown) * 0.15;
      // With no session the glow fades out and the loop rests until the state changes.
      if (target === 0 && shown < 0.005) shown = 0;
      painter.paint(now / 1000, shown);
      if (target !== 0 || shown !== 0) frame = requestAnimationFrame(draw);
    };
    wakeRef.current = () => {
      if (frame === 0) frame = requestAnimationFrame(draw);
    };
    wakeRef.current();
    return () => {
      wakeRef.current = () => {};
      cancelAnimationFrame(frame);
      painter.dispose();
    };
  }, [session, colour]);
  useEffect(() => wakeRef.current(), [state]);
  return (
    <canvas
      ref={canvasRef}
      width={320}
      height={320}
      aria-hidden
      className="pointer-events-none absolute inset-0 m-auto aspect-square h-full max-h-80"
    />
  );
}

export function AgentVisualiser({ session, state, compact = false }: { session: VoiceSession; state: AgentState; compact?: boolean }) {
  const animated = state !== "speaking" && litBars(state, 0).length > 0;
  const step = useStep(animated, state === "thinking" ? 250 : 400);
  const lit = litBars(state, step);
  const [level, setLevel] = useState(0);
  useEffect(() => {
    if (state !== "speaking") {
      setLevel(0);
      return;
    }
    const timer = setInterval(() => setLevel(session.agentAudioLevel()), 100);
    return () => clearInterval(timer);
  }, [session, state]);
  return (
    <div
      className={cn("relative flex items-center justify-center overflow-hidden", compact ? "h-32 w-full" : "h-64 w-full")}
      data-agent-state={state}
      aria-label={state}
    >
      <Aura session={session} state={state} colour={AURA_COLOUR} />
      <div className="relative flex h-24 items-center justify-center gap-2">
        {Array.from({ length: BAR_COUNT }, (_, i) => {
          const on = lit.includes(i);
          // While speaking the bars stand as tall as the agent is loud, the middle ones tallest.
          const height = on ? (state === "speaking" ? 16 + Math.round(48 * Math.min(1, level * 3) * (1 - Math.abs(i - 2) * 0.2)) : 40) : 16;
          return (
            <span
              key={i}
              data-lit={on}
              className={cn("w-3 rounded-full transition-all duration-150", on ? "bg-[#1FD5F9]" : "bg-muted-foreground/40")}
              style={{ height: `${height}px` }}
            />
          );
        })}
      </div>
    </div>
  );
}
