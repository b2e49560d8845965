// When decorative animation may run: the page is shown, the user has not asked for reduced
// motion, and someone used the window lately. A window left alone (or in the background, where
// no input reaches it) stops animating after a short while and costs no CPU at rest; the next
// input starts it again.

/** How long after the last input decorative animation keeps running. */
export const IDLE_AFTER_MS = 10_000;

const REDUCED_MOTION = "(prefers-reduced-motion: reduce)";
const ACTIVITY_EVENTS = ["pointerdown", "keydown", "wheel", "touchstart", "focus"] as const;

const listeners = new Set<() => void>();
let lastActivity = 0;
let allowed = false;
let idleTimer: ReturnType<typeof setTimeout> | null = null;
let reducedQuery: MediaQueryList | null = null;
let pointerAt = "";

export function prefersReducedMotion(): boolean {
  return typeof window.matchMedia === "function" && window.matchMedia(REDUCED_MOTION).matches;
}

function compute(): boolean {
  if (document.visibilityState === "hidden") return false;
  if (reducedQuery?.matches ?? prefersReducedMotion()) return false;
  return performance.now() - lastActivity < IDLE_AFTER_MS;
}

function update() {
  const next = compute();
  if (next === allowed) return;
  allowed = next;
  for (const listener of [...listeners]) listener();
}

// One timer for the whole page; continuous input only moves a timestamp, and the timer, when it
// fires early, waits out the rest instead of being re-armed on every event.
function armIdleTimer() {
  if (idleTimer !== null) return;
  const left = lastActivity + IDLE_AFTER_MS - performance.now();
  idleTimer = setTimeout(
    () => {
      idleTimer = null;
      if (performance.now() - lastActivity < IDLE_AFTER_MS) armIdleTimer();
      update();
    },
    Math.max(0, left),
  );
}

// The engine sends moves of its own, with the pointer where it was, when the page under it
// changes; counted as input they would keep the animation that changed the page awake.
function onPointerMove(event: Event) {
  const { screenX, screenY } = event as PointerEvent;
  const at = `${screenX},${screenY}`;
  if (at === pointerAt) return;
  pointerAt = at;
  onActivity();
}

function onActivity() {
  lastActivity = performance.now();
  armIdleTimer();
  if (!allowed) update();
}

// Coming back into view counts as input; going out of view stops animation at once.
function onVisibility() {
  if (document.visibilityState === "hidden") update();
  else onActivity();
}

function start() {
  reducedQuery = typeof window.matchMedia === "function" ? window.matchMedia(REDUCED_MOTION) : null;
  reducedQuery?.addEventListener("change", update);
  document.addEventListener("visibilitychange", onVisibility);
  for (const type of ACTIVITY_EVENTS) window.addEventListener(type, onActivity, { capture: true, passive: true });
  window.addEventListener("pointermove", onPointerMove, { capture: true, passive: true });
  // Something just came on screen: that is a change worth showing.
  onActivity();
}

function stop() {
  reducedQuery?.removeEventListener("change", update);
  reducedQuery = null;
  document.removeEventListener("visibilitychange", onVisibility);
  for (const type of ACTIVITY_EVENTS) window.removeEventListener(type, onActivity, { capture: true });
  window.removeEventListener("pointermove", onPointerMove, { capture: true });
  if (idleTimer !== null) clearTimeout(idleTimer);
  idleTimer = null;
  allowed = false;
  pointerAt = "";
}

/** Whether decorative animation may run now. */
export function motionAllowed(): boolean {
  return listeners.size > 0 ? allowed : compute();
}

/** Calls back whenever `motionAllowed()` changes; the page is watched only while someone listens. */
export function subscribeMotion(listener: () => void): () => void {
  listeners.add(listener);
  if (listeners.size === 1) start();
  return () => {
    listeners.delete(listener);
    if (listeners.size === 0) stop();
  };
}

/**
 * Mirrors the state on the root element as `data-motion="on"` or `"still"`, so that style
 * sheets can pause their endless decorative animations at rest.
 */
export function mirrorMotionOnRoot(): () => void {
  const root = document.documentElement;
  const apply = () => root.setAttribute("data-motion", motionAllowed() ? "on" : "still");
  const unsubscribe = subscribeMotion(apply);
  apply();
  return () => {
    unsubscribe();
    root.removeAttribute("data-motion");
  };
}

/**
 * The update callback for the animation library's components that come and go (pages, cards,
 * overlays). Given one, the library runs their opacity and transform animations in its own
 * frame loop instead of handing them to the browser: WebKit keeps every browser animation of an
 * element that has gone, with what its callbacks reach (a faded-out page's whole tree), for as
 * long as the page lives, and the window stays open all day.
 */
export function keepOffBrowserAnimations() {}
