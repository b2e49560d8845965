// The window showing this page. Calls reach the shell's window commands, which act on the
// window the call came from.
import { currentWindowLabel } from "./core";
import { listen, type UnlistenFn } from "./event";
import { invoke } from "./invoke";

export interface PhysicalPosition {
  x: number;
  y: number;
}
export interface PhysicalSize {
  width: number;
  height: number;
}

/**
 * An element carrying this attribute moves the window when pressed (double-click toggles
 * maximize); interactive elements inside it keep their clicks.
 */
export const DRAG_REGION_ATTRIBUTE = "data-shell-drag-region";

/** Where a drag is, in page pixels from the view's top-left corner. */
export interface DragPosition {
  x: number;
  y: number;
}

/**
 * Files from another program dragged over this window. Only such drags come here: a drag of
 * text or links inside the page stays the page's own. A drop carries the local paths it can
 * act on and, in `refused`, those whose names are not UTF-8 (shown with U+FFFD): such a name
 * cannot come back to the shell unchanged, so the file is never acted on. A drop of nothing
 * local arrives as a leave.
 */
export type DragDropEvent =
  | { type: "enter"; position: DragPosition }
  | { type: "over"; position: DragPosition }
  | { type: "drop"; paths: string[]; refused: string[]; position: DragPosition }
  | { type: "leave" };

/** The window events the shell sends for file drags, one per kind. */
export const DRAG_DROP_EVENTS = {
  enter: "shell://drag-enter",
  over: "shell://drag-over",
  drop: "shell://drag-drop",
  leave: "shell://drag-leave",
} as const;

function dragPosition(payload: unknown): DragPosition {
  const p = (payload as { position?: { x?: unknown; y?: unknown } } | null)?.position;
  return { x: typeof p?.x === "number" ? p.x : 0, y: typeof p?.y === "number" ? p.y : 0 };
}

function dragStrings(payload: unknown, key: "paths" | "refused"): string[] {
  const list = (payload as Record<string, unknown> | null)?.[key];
  return Array.isArray(list) ? list.filter((p): p is string => typeof p === "string") : [];
}

export class ShellWindow {
  constructor(readonly label: string) {}

  startDragging(): Promise<void> {
    return invoke("plugin:window|start_dragging");
  }
  toggleMaximize(): Promise<void> {
    return invoke("plugin:window|internal_toggle_maximize");
  }
  title(): Promise<string> {
    return invoke("plugin:window|title");
  }
  innerSize(): Promise<PhysicalSize> {
    return invoke("plugin:window|inner_size");
  }
  outerPosition(): Promise<PhysicalPosition> {
    return invoke("plugin:window|outer_position");
  }
  scaleFactor(): Promise<number> {
    return invoke("plugin:window|scale_factor");
  }
  isMaximized(): Promise<boolean> {
    return invoke("plugin:window|is_maximized");
  }
  isVisible(): Promise<boolean> {
    return invoke("plugin:window|is_visible");
  }
  isFocused(): Promise<boolean> {
    return invoke("plugin:window|is_focused");
  }

  /**
   * Hears file drags over this window until the returned function is called. Rejects, leaving
   * nothing behind, when the shell refuses one of the events.
   */
  async onDragDropEvent(handler: (event: DragDropEvent) => void): Promise<UnlistenFn> {
    const stops: UnlistenFn[] = [];
    const stopAll = () => stops.splice(0).forEach((stop) => stop());
    try {
      stops.push(await listen(DRAG_DROP_EVENTS.enter, (e) => handler({ type: "enter", position: dragPosition(e.payload) })));
      stops.push(await listen(DRAG_DROP_EVENTS.over, (e) => handler({ type: "over", position: dragPosition(e.payload) })));
      stops.push(
        await listen(DRAG_DROP_EVENTS.drop, (e) =>
          handler({
            type: "drop",
            paths: dragStrings(e.payload, "paths"),
            refused: dragStrings(e.payload, "refused"),
            position: dragPosition(e.payload),
          }),
        ),
      );
      stops.push(await listen(DRAG_DROP_EVENTS.leave, () => handler({ type: "leave" })));
    } catch (error) {
      stopAll();
      throw error;
    }
    return stopAll;
  }
}

/** The window that shows this page. */
export function getCurrentWindow(): ShellWindow {
  return new ShellWindow(currentWindowLabel());
}
