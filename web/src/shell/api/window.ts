// The window showing this page. Calls reach the shell's window commands, which act on the
// window the call came from.
import { currentWindowLabel } from "./core";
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
}

/** The window that shows this page. */
export function getCurrentWindow(): ShellWindow {
  return new ShellWindow(currentWindowLabel());
}
