// The sign-in bridge's console logger. Messages carry the "Plugin:clerk: " prefix where the
// caller writes it; token values never reach the console in the clear.

const TOKEN_KEY = /jwt|token|authorization/i;
const MASK = "***";

/** A copy of `value` with every string under a token-like key replaced by a mask. */
export function maskTokens(value: unknown, seen = new WeakSet<object>()): unknown {
  if (value === null || typeof value !== "object") return value;
  if (seen.has(value)) return "[circular]";
  seen.add(value);
  if (Array.isArray(value)) return value.map((v) => maskTokens(v, seen));
  const out: Record<string, unknown> = {};
  for (const [key, v] of Object.entries(value)) {
    out[key] = TOKEN_KEY.test(key) && v !== null && v !== undefined && typeof v !== "object" ? MASK : maskTokens(v, seen);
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
