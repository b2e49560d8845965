/** A service base URL without its trailing "/"s, so that paths starting with "/" join it. */
export function trimBaseUrl(base: string): string {
  return base.replace(/\/+$/, "");
}
