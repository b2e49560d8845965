// The page's first screen before its heavy modules. The full screens' modules and the sign-in
// SDK are megabytes of script, fetched from the same process and parsed on the page's one
// thread as the early screen; asked for at once, they delay its paint. So they are asked for
// once the first screen has painted (or could not be painted).

let open: () => void = () => {};

/** Resolves once the first screen has painted; the heavy modules wait for it. */
export const firstScreenPainted = new Promise<void>((resolve) => (open = resolve));

/** Told when the first screen has rendered: opens the wait after its frame has painted. */
export function firstScreenRendered(): void {
  // A hidden page paints no frame: nothing to wait for.
  if (document.visibilityState === "hidden") {
    open();
    return;
  }
  // The frame's callbacks run before it paints; a task queued from them runs after.
  requestAnimationFrame(() => setTimeout(open, 0));
  // A page hidden before that frame gets none until it shows again.
  document.addEventListener("visibilitychange", open, { once: true });
}

/** Opens the wait at once: there is no first screen to wait for. */
export function noFirstScreen(): void {
  open();
}
