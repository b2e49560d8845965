import { ipcUrl } from "./core";

/** Arguments of a command: a JSON object of camelCase keys, or raw bytes. */
export type InvokeArgs = Record<string, unknown> | ArrayBuffer | Uint8Array;

function body(args: InvokeArgs): { body: BodyInit; headers?: Record<string, string> } {
  if (args instanceof ArrayBuffer || args instanceof Uint8Array) {
    return { body: args as BodyInit, headers: { "Content-Type": "application/octet-stream" } };
  }
  return { body: JSON.stringify(args) };
}

interface AheadCall {
  command: string;
  args: Record<string, unknown>;
}

// Calls not yet answered that go ahead of every other call (see invokeAhead).
const aheads = new Set<AheadCall>();

function callUrl(command: string): string {
  if (aheads.size === 0) return ipcUrl(command);
  const pairs = [...aheads].map((a) => [a.command, a.args]);
  return `${ipcUrl(command)}?ahead=${encodeURIComponent(JSON.stringify(pairs))}`;
}

/**
 * Calls a command that must have had its effect before anything this page asks of the desktop
 * afterwards, without waiting for its answer first: until the answer arrives, every other call
 * carries it, and the desktop side runs it before that call (the requests need not arrive in the
 * order they were made). Only for commands that answer in place and may run more than once.
 */
export async function invokeAhead<T = unknown>(command: string, args: Record<string, unknown>): Promise<T> {
  // The call's own request is made at once, before it is listed.
  const answer = invoke<T>(command, args);
  const entry = { command, args };
  aheads.add(entry);
  try {
    return await answer;
  } finally {
    aheads.delete(entry);
  }
}

/**
 * Calls a command of the desktop application. Resolves with the command's JSON result; rejects
 * with the command's error exactly as the native side gave it (a string for every own and
 * plugin command).
 */
export async function invoke<T = unknown>(command: string, args: InvokeArgs = {}): Promise<T> {
  let response: Response;
  try {
    response = await fetch(callUrl(command), { method: "POST", ...body(args) });
  } catch (error) {
    // eslint-disable-next-line @typescript-eslint/only-throw-error -- the native error string is the contract
    throw `IPC call ${command} failed: ${error instanceof Error ? error.message : String(error)}`;
  }
  const text = await response.text();
  let value: unknown;
  try {
    value = text === "" ? null : JSON.parse(text);
  } catch {
    // eslint-disable-next-line @typescript-eslint/only-throw-error -- the native error string is the contract
    throw `IPC call ${command} answered with invalid JSON (status ${response.status})`;
  }
  if (!response.ok) throw value;
  return value as T;
}
