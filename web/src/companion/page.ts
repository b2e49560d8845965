// The page inside the floating companion window: the sprite, dragging the window by it, and a
// one-item menu that closes the companion. Plain DOM: the page stays small and starts fast.
import { closeCompanion } from "../shell/api/commands";
import { getCurrentWindow } from "../shell/api/window";
import { mirrorMotionOnRoot } from "../shell/ui/motion";
import { menuOffset } from "./menu-position";
import "./page.css";

// The main window keeps the chosen theme under this key; this page shares its storage.
const THEME_KEY = "theme";

/** Marks the root "dark" when the app's theme is dark, or follows the system's when it says "system". */
function mirrorThemeOnRoot(doc: Document): () => void {
  const view = doc.defaultView!;
  const system = typeof view.matchMedia === "function" ? view.matchMedia("(prefers-color-scheme: dark)") : null;
  const apply = () => {
    let chosen: string | null = null;
    try {
      chosen = view.localStorage.getItem(THEME_KEY);
    } catch {
      // No storage: follow the system.
    }
    const dark = chosen === "dark" || (chosen !== "light" && (system?.matches ?? false));
    doc.documentElement.classList.toggle("dark", dark);
  };
  const onStorage = (event: StorageEvent) => {
    if (event.key === null || event.key === THEME_KEY) apply();
  };
  apply();
  view.addEventListener("storage", onStorage);
  system?.addEventListener("change", apply);
  return () => {
    view.removeEventListener("storage", onStorage);
    system?.removeEventListener("change", apply);
  };
}

export function mountCompanionPage(doc: Document = document): () => void {
  const menu = doc.querySelector<HTMLElement>(".companion-menu")!;
  const closeButton = doc.querySelector<HTMLButtonElement>(".companion-menu__item")!;
  const view = doc.defaultView!;

  const hideMenu = () => {
    menu.hidden = true;
  };

  const onContextMenu = (event: MouseEvent) => {
    event.preventDefault();
    menu.hidden = false;
    const { width, height } = menu.getBoundingClientRect();
    menu.style.left = `${menuOffset(event.clientX, view.innerWidth, width)}px`;
    menu.style.top = `${menuOffset(event.clientY, view.innerHeight, height)}px`;
  };

  const onMouseDown = (event: MouseEvent) => {
    if (event.target instanceof Node && menu.contains(event.target)) return;
    hideMenu();
    if (event.button !== 0) return;
    event.preventDefault();
    doc.body.classList.add("companion--pressed");
    getCurrentWindow()
      .startDragging()
      .catch((error: unknown) => console.error("[companion] Failed to start dragging", error));
  };

  const onMouseUp = () => doc.body.classList.remove("companion--pressed");

  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key === "Escape") hideMenu();
  };

  const onClose = () => {
    closeButton.disabled = true;
    closeCompanion().catch((error: unknown) => {
      closeButton.disabled = false;
      console.error("[companion] Failed to close companion", error);
    });
  };

  doc.addEventListener("contextmenu", onContextMenu);
  doc.addEventListener("mousedown", onMouseDown);
  doc.addEventListener("mouseup", onMouseUp);
  doc.addEventListener("keydown", onKeyDown);
  view.addEventListener("blur", hideMenu);
  closeButton.addEventListener("click", onClose);
  // The sprite floats while the companion is in use and rests when left alone.
  const stopMotion = mirrorMotionOnRoot();
  const stopTheme = mirrorThemeOnRoot(doc);
  return () => {
    stopMotion();
    stopTheme();
    doc.removeEventListener("contextmenu", onContextMenu);
    doc.removeEventListener("mousedown", onMouseDown);
    doc.removeEventListener("mouseup", onMouseUp);
    doc.removeEventListener("keydown", onKeyDown);
    view.removeEventListener("blur", hideMenu);
    closeButton.removeEventListener("click", onClose);
  };
}

if (typeof document !== "undefined" && document.querySelector(".companion-menu")) mountCompanionPage();
