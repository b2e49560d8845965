/** Inset that keeps the companion's menu off the page's edges, in px. */
export const MENU_EDGE_INSET = 6;

/** One coordinate of the menu: at the pointer, but wholly inside the page with the inset. */
export function menuOffset(pointer: number, pageExtent: number, menuExtent: number): number {
  return Math.max(MENU_EDGE_INSET, Math.min(Math.max(pointer, MENU_EDGE_INSET), pageExtent - menuExtent - MENU_EDGE_INSET));
}
