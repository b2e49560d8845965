import { useSyncExternalStore } from "react";

export type Appearance = "light" | "dark";

const darkQuery = "(prefers-color-scheme: dark)";

/** Dark when the root element has the class "dark", light with "light", else as the system prefers. */
export function readAppearance(): Appearance {
  const root = document.documentElement.classList;
  if (root.contains("dark")) return "dark";
  if (root.contains("light")) return "light";
  return typeof window.matchMedia === "function" && window.matchMedia(darkQuery).matches ? "dark" : "light";
}

/** Calls back whenever the system preference or the root element's class or style changes. */
export function subscribeAppearance(onChange: () => void): () => void {
  const observer = new MutationObserver(onChange);
  observer.observe(document.documentElement, { attributes: true, attributeFilter: ["class", "style"] });
  const media = typeof window.matchMedia === "function" ? window.matchMedia(darkQuery) : null;
  media?.addEventListener("change", onChange);
  return () => {
    observer.disconnect();
    media?.removeEventListener("change", onChange);
  };
}

export function useAppearance(): Appearance {
  return useSyncExternalStore(subscribeAppearance, readAppearance, () => "light");
}
