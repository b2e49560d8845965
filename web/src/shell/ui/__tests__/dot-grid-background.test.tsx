import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, render } from "@testing-library/react";
import { DotGridBackground } from "../dot-grid-background";
import { IDLE_AFTER_MS } from "../motion";

// A recording stand-in for the canvas, the frame loop and the observers, which jsdom lacks.
let frames: Map<number, FrameRequestCallback>;
let nextFrame: number;
// Dots are copies of pre-drawn sprites: `fills` records the sprites' colours, `dots` each copy.
let fills: { fillStyle: string; alpha: number }[];
let dots: { alpha: number }[];
let reducedMotion: boolean;
let intersection: ((entries: { intersectionRatio: number }[]) => void) | undefined;
const disconnected: string[] = [];

function fakeContext() {
  const context = {
    fillStyle: "",
    shadowColor: "",
    shadowBlur: 0,
    globalAlpha: 1,
    setTransform: vi.fn(),
    clearRect: vi.fn(),
    fillRect: vi.fn(),
    beginPath: vi.fn(),
    arc: vi.fn(),
    createRadialGradient: () => ({ addColorStop: vi.fn() }),
    fill: vi.fn(() => fills.push({ fillStyle: context.fillStyle, alpha: context.globalAlpha })),
    drawImage: vi.fn(() => dots.push({ alpha: context.globalAlpha })),
  };
  return context;
}

function runFrame(ms: number) {
  const pending = [...frames.entries()];
  frames.clear();
  for (const [, callback] of pending) callback(ms);
}

beforeEach(() => {
  frames = new Map();
  nextFrame = 1;
  fills = [];
  dots = [];
  reducedMotion = false;
  disconnected.length = 0;
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "performance"] });
  vi.stubGlobal("matchMedia", (query: string) => ({
    matches: query.includes("reduced-motion") && reducedMotion,
    addEventListener: vi.fn(),
    removeEventListener: vi.fn(),
  }));
  intersection = undefined;
  vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockImplementation(() => fakeContext() as unknown as CanvasRenderingContext2D);
  vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockReturnValue({ width: 48, height: 24 } as DOMRect);
  vi.stubGlobal("requestAnimationFrame", (callback: FrameRequestCallback) => {
    frames.set(nextFrame, callback);
    return nextFrame++;
  });
  vi.stubGlobal("cancelAnimationFrame", (id: number) => frames.delete(id));
  vi.stubGlobal(
    "ResizeObserver",
    class {
      observe() {}
      disconnect() {
        disconnected.push("resize");
      }
    },
  );
  vi.stubGlobal(
    "IntersectionObserver",
    class {
      constructor(callback: (entries: { intersectionRatio: number }[]) => void) {
        intersection = callback;
      }
      observe() {}
      disconnect() {
        disconnected.push("intersection");
      }
    },
  );
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
  document.documentElement.classList.remove("dark", "light");
});

const move = (screenX: number) => window.dispatchEvent(new MouseEvent("pointermove", { screenX, screenY: 5 }));

function mount(props: Parameters<typeof DotGridBackground>[0] = {}) {
  return render(
    <div style={{ position: "relative" }}>
      <DotGridBackground {...props} />
    </div>,
  );
}

describe("DotGridBackground", () => {
  it("fills its container with an inert canvas", () => {
    const { container } = mount();
    const canvas = container.querySelector("canvas")!;
    expect(canvas).toHaveAttribute("data-slot", "dot-grid-background");
    expect(canvas).toHaveAttribute("aria-hidden", "true");
    expect(canvas.className).toContain("pointer-events-none");
  });

  it("draws every dot of the grid in the dot colour each frame", () => {
    mount({ gap: 12 });
    runFrame(1000);
    // ceil(48/12)+2 columns by ceil(24/12)+2 rows.
    expect(dots).toHaveLength(6 * 4);
    expect(new Set(fills.map((fill) => fill.fillStyle))).toEqual(new Set(["rgba(0,0,0,0.7)"]));
    for (const { alpha } of dots) {
      expect(alpha).toBeGreaterThanOrEqual(0.25 * 0.6 - 1e-9);
      expect(alpha).toBeLessThanOrEqual(0.8 * 0.6 + 1e-9);
    }
  });

  it("composes each frame in script and hands it over in one piece where the canvas takes pixels", () => {
    const handed: { width: number; height: number; data: Uint8ClampedArray }[] = [];
    let created = 0;
    vi.mocked(HTMLCanvasElement.prototype.getContext).mockImplementation(
      () =>
        Object.assign(fakeContext(), {
          createImageData: (width: number, height: number) => {
            created += 1;
            return { width, height, data: new Uint8ClampedArray(width * height * 4) };
          },
          // Every sprite reads back as opaque white.
          getImageData: (_x: number, _y: number, width: number, height: number) => ({
            data: new Uint8ClampedArray(width * height * 4).fill(255),
          }),
          putImageData: (image: { width: number; height: number; data: Uint8ClampedArray }) => handed.push(image),
        }) as unknown as CanvasRenderingContext2D,
    );
    mount({ gap: 12 });
    runFrame(1000);
    runFrame(1016);
    expect(dots).toHaveLength(0);
    expect(handed).toHaveLength(2);
    // The moving grid keeps its buffers from frame to frame.
    expect(created).toBe(1);
    expect(handed[0]).toMatchObject({ width: 48, height: 24 });
    // The dot at the canvas's corner is in the frame.
    expect(handed[1].data[3]).toBeGreaterThan(0);
  });

  describe("while less than a tenth of it is on screen", () => {
    it("draws nothing and rests until it is back", () => {
      mount();
      act(() => intersection?.([{ intersectionRatio: 0.05 }]));
      runFrame(1000);
      expect(dots).toHaveLength(0);
      expect(frames.size).toBe(0);

      act(() => intersection?.([{ intersectionRatio: 0.5 }]));
      runFrame(1016);
      expect(dots.length).toBeGreaterThan(0);
      expect(frames.size).toBe(1);
    });
  });

  describe("when nobody uses the window", () => {
    it("stands still after a while and goes on from the same frame at the next input", () => {
      mount();
      runFrame(1000);
      runFrame(1016);
      expect(frames.size).toBe(1);

      act(() => void vi.advanceTimersByTime(IDLE_AFTER_MS));
      dots = [];
      runFrame(1032);
      const still = dots.map((dot) => dot.alpha);
      expect(frames.size).toBe(0);

      // Minutes later the pointer moves: the first frame shows the dots where they stood.
      act(() => void vi.advanceTimersByTime(5 * 60_000));
      move(10);
      expect(frames.size).toBe(1);
      dots = [];
      runFrame(400_000);
      expect(dots.map((dot) => dot.alpha)).toEqual(still);
      expect(frames.size).toBe(1);
    });

    it("is not woken by a move the engine makes up with the pointer where it stood", () => {
      mount();
      move(10);
      runFrame(1000);
      act(() => void vi.advanceTimersByTime(IDLE_AFTER_MS));
      runFrame(1016);
      expect(frames.size).toBe(0);
      move(10);
      expect(frames.size).toBe(0);
      move(11);
      expect(frames.size).toBe(1);
    });

    it("stops at once when the page is hidden", () => {
      mount();
      runFrame(1000);
      vi.spyOn(document, "visibilityState", "get").mockReturnValue("hidden");
      act(() => void document.dispatchEvent(new Event("visibilitychange")));
      runFrame(1016);
      expect(frames.size).toBe(0);
    });
  });

  describe("under reduced motion", () => {
    it("draws one still frame and no loop", () => {
      reducedMotion = true;
      mount();
      runFrame(1000);
      expect(dots).toHaveLength(6 * 4);
      expect(frames.size).toBe(0);
    });
  });

  describe("when the root element switches to dark", () => {
    it("draws in the dark colour from the next frame on, without remounting", async () => {
      document.documentElement.classList.add("light");
      mount({ darkColor: "white" });
      runFrame(1000);
      expect(fills.at(-1)?.fillStyle).toBe("rgba(0,0,0,0.7)");

      await act(async () => {
        document.documentElement.classList.replace("light", "dark");
      });
      fills = [];
      runFrame(1016);
      expect(fills.length).toBeGreaterThan(0);
      expect(new Set(fills.map((fill) => fill.fillStyle))).toEqual(new Set(["white"]));
    });
  });

  describe("with a speed scale of 0", () => {
    it("freezes every dot at its phase", async () => {
      mount({ speedScale: 0 });
      runFrame(1000);
      const first = dots.map((dot) => dot.alpha);
      // Nothing moves, so nothing is drawn again until something changes.
      expect(frames.size).toBe(0);
      await act(async () => {
        document.documentElement.style.setProperty("--redraw", "1");
      });
      dots = [];
      runFrame(9000);
      expect(dots.map((dot) => dot.alpha)).toEqual(first);
    });
  });

  describe("when unmounted", () => {
    it("stops the loop and every observer", () => {
      const { unmount } = mount();
      expect(frames.size).toBe(1);
      unmount();
      expect(frames.size).toBe(0);
      expect(disconnected.sort()).toEqual(["intersection", "resize"]);
    });
  });
});
