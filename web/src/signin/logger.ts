// The sign-in bridge's console logger. Messages carry the "Plugin:clerk: " prefix where the
// caller writes it; token values never reach the console in the clear.

const TOKEN_KEY = /jwt|token|authorization/i;
const MASK = "***";
// A run of token characters ("=" ends a cookie's name, tokens carry no padding).
const TOKEN_RUN = /[A-Za-z0-9_.-]+/g;
const JWT = /^eyJ[A-Za-z0-9_-]*\.[A-Za-z0-9_-]+\.[A-Za-z0-9_-]+$/;
// "bearer" in any case as a word of its own, then the credential up to a separator.
const BEARER = /(^|[^A-Za-z0-9_-])(bearer\s+)([^\s,;"']+)/gi;

/** `text` with every token in it masked wherever it stands: a JSON web token, and the credential after "bearer". */
export function maskText(text: string): string {
  return text
    .replace(BEARER, (_all, before: string, word: string) => `${before}${word}${MASK}`)
    .replace(TOKEN_RUN, (run) => {
      // Dots after it end a sentence, not the token.
      const core = run.replace(/\.+$/, "");
      return JWT.test(core) ? MASK + run.slice(core.length) : run;
    });
}

function maskAll(value: unknown): unknown {
  if (typeof value === "string") return value === "" ? value : MASK;
  if (Array.isArray(value)) return value.map(maskAll);
  return value;
}

/**
 * A copy of `value` with every token masked: every value under a token-like key (in lists
 * too), and inside any text each JSON web token and the credential after "bearer".
 */
export function maskTokens(value: unknown, seen = new WeakSet<object>()): unknown {
  if (typeof value === "string") return maskText(value);
  if (value === null || typeof value !== "object") return value;
  if (seen.has(value)) return "[circular]";
  seen.add(value);
  if (Array.isArray(value)) return value.map((v) => maskTokens(v, seen));
  const out: Record<string, unknown> = {};
  for (const [key, v] of Object.entries(value)) {
    if (TOKEN_KEY.test(key) && v !== null && v !== undefined) {
      out[key] = Array.isArray(v) ? maskAll(v) : typeof v !== "object" ? MASK : maskTokens(v, seen);
    } else {
      out[key] = maskTokens(v, seen);
    }
  }
  return out;
}

/** An error object for any thrown value: errors unchanged, texts wrapped, the rest as JSON. */
export function toError(value: unknown): Error {
  if (value instanceof Error) return value;
  if (typeof value === "string") return new Error(value);
  let text: string;
  try {
    text = JSON.stringify(value) ?? String(value);
  } catch {
    text = String(value);
  }
  return new Error(text);
}

export const logger = {
  debug(data: unknown, message: string): void {
    console.debug(message, maskTokens(data));
  },
  info(data: unknown, message: string): void {
    console.info(message, maskTokens(data));
  },
  warn(data: unknown, message: string): void {
    console.warn(message, maskTokens(data));
  },
  error({ error, ...rest }: { error: unknown; [key: string]: unknown }, message: string): void {
    console.error(message, toError(error), maskTokens(rest));
  },
};
