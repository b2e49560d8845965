import { ipcUrl } from "./core";

/** Arguments of a command: a JSON object of camelCase keys, or raw bytes. */
export type InvokeArgs = Record<string, unknown> | ArrayBuffer | Uint8Array;

function body(args: InvokeArgs): { body: BodyInit; headers?: Record<string, string> } {
  if (args instanceof ArrayBuffer || args instanceof Uint8Array) {
    return { body: args as BodyInit, headers: { "Content-Type": "application/octet-stream" } };
  }
  return { body: JSON.stringify(args) };
}

/**
 * Calls a command of the desktop application. Resolves with the command's JSON result; rejects
 * with the command's error exactly as the native side gave it (a string for every own and
 * plugin command).
 */
export async function invoke<T = unknown>(command: string, args: InvokeArgs = {}): Promise<T> {
  let response: Response;
  try {
    response = await fetch(ipcUrl(command), { method: "POST", ...body(args) });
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
