import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, render } from "@testing-library/react";
import { DotGridBackground } from "../dot-grid-background";

// A recording stand-in for the canvas, the frame loop and the observers, which jsdom lacks.
let frames: Map<number, FrameRequestCallback>;
let nextFrame: number;
let fills: { fillStyle: string; alpha: number }[];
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
  disconnected.length = 0;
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
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
  document.documentElement.classList.remove("dark", "light");
});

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
    expect(fills).toHaveLength(6 * 4);
    expect(new Set(fills.map((fill) => fill.fillStyle))).toEqual(new Set(["rgba(0,0,0,0.7)"]));
    for (const { alpha } of fills) {
      expect(alpha).toBeGreaterThanOrEqual(0.25 * 0.6 - 1e-9);
      expect(alpha).toBeLessThanOrEqual(0.8 * 0.6 + 1e-9);
    }
  });

  describe("while less than a tenth of it is on screen", () => {
    it("skips drawing but keeps the loop going", () => {
      mount();
      act(() => intersection?.([{ intersectionRatio: 0.05 }]));
      runFrame(1000);
      expect(fills).toHaveLength(0);
      expect(frames.size).toBe(1);

      act(() => intersection?.([{ intersectionRatio: 0.5 }]));
      runFrame(1016);
      expect(fills.length).toBeGreaterThan(0);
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
      expect(new Set(fills.map((fill) => fill.fillStyle))).toEqual(new Set(["white"]));
    });
  });

  describe("with a speed scale of 0", () => {
    it("freezes every dot at its phase", () => {
      mount({ speedScale: 0 });
      runFrame(1000);
      const first = fills.map((fill) => fill.alpha);
      fills = [];
      runFrame(9000);
      expect(fills.map((fill) => fill.alpha)).toEqual(first);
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
