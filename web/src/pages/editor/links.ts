/** The only link schemes a note keeps: the web, mail and telephone. */
export const ALLOWED_LINK_PROTOCOLS: readonly string[] = ["http:", "https:", "mailto:", "tel:"];

/**
 * Whether a link target may stay in a document. Parsing with the URL parser first means obfuscated
 * schemes (tabs or newlines inside "javascript:", upper case, leading blanks) are judged as a browser
 * would follow them.
 */
export function isAllowedLinkHref(href: unknown): href is string {
  if (typeof href !== "string" || href.trim() === "") return false;
  let url: URL;
  try {
    url = new URL(href.trim());
  } catch {
    return false;
  }
  return ALLOWED_LINK_PROTOCOLS.includes(url.protocol);
}
