// The building blocks of the desktop method table: the payload check, the approval wrapper and
// the pass-through to an own IPC command. A method takes the payload as a value and answers a
// value; only the room's edge turns them into text.
import type { CommandArgKey, ForwardedArgs, OwnCommand } from "@/shell/api/commands";
import { requestApproval } from "./approvals";
import { desktop } from "./desktop-port";
import { rpcError } from "./rpc-error";
import { failureText } from "@/shell/failure-text";

/** One call as the room's RPC facility hands it to a handler. */
export interface RpcInvocation {
  requestId: string;
  callerIdentity: string;
  payload: string;
  responseTimeout: number;
}

/** A room handler: payload text in, answer text out. */
export type DesktopHandler = (invocation: RpcInvocation) => Promise<string>;
export type Payload = Record<string, unknown>;

/** What comes with a payload: the signal that cancels the request (and its questions). */
export interface DesktopCall {
  signal?: AbortSignal;
}

export interface DesktopMethod {
  run(payload: Payload, call: DesktopCall): Promise<unknown>;
  /** The answer when the payload itself is refused; without it the refusal is raised. */
  refused?: (failure: unknown) => unknown;
}

export function method(run: DesktopMethod["run"], refused?: DesktopMethod["refused"]): DesktopMethod {
  return { run, refused };
}

export const MAX_RPC_PAYLOAD_LENGTH = 100_000;

export function isPlainObject(value: unknown): value is Payload {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

export function parseRpcPayload(invocation: Pick<RpcInvocation, "payload">): Payload {
  const text = invocation.payload;
  if (typeof text !== "string") throw rpcError("RPC payload must be valid JSON");
  if (text.length > MAX_RPC_PAYLOAD_LENGTH) throw rpcError("RPC payload is too large");
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    throw rpcError("RPC payload must be valid JSON");
  }
  if (!isPlainObject(value)) throw rpcError("RPC payload must be a JSON object");
  return value;
}

/** The same limit for a payload that arrives as a value: the length of its JSON text. */
export function checkPayloadSize(payload: Payload): void {
  if (JSON.stringify(payload).length > MAX_RPC_PAYLOAD_LENGTH) throw rpcError("RPC payload is too large");
}

/** The room's edge: parses the payload text, runs `method` with `signal`, answers JSON text. */
export function textHandler(desktopMethod: DesktopMethod, signal?: AbortSignal): DesktopHandler {
  return async (invocation) => {
    let payload: Payload;
    try {
      payload = parseRpcPayload(invocation);
    } catch (failure) {
      if (!desktopMethod.refused) throw failure;
      return JSON.stringify(desktopMethod.refused(failure));
    }
    const value = await desktopMethod.run(payload, { signal });
    return JSON.stringify(value === undefined ? null : value);
  };
}

/** A payload field that a method reads as text. */
export function textField(payload: Payload, key: string): string {
  const value = payload[key];
  if (typeof value !== "string") throw rpcError(`Payload field "${key}" must be text`);
  return value;
}

/** A field for a description shown to the user: whatever is there, as text. */
export function shownText(value: unknown): string {
  if (value === undefined || value === null) return "";
  return typeof value === "string" ? value : JSON.stringify(value);
}

export const DENIED_BY_USER = "Action denied by user";

/** A method that asks the user before it runs `run`; no, a time-out or a cancel refuses. */
export function withApproval(
  name: string,
  description: string,
  detailOf: (payload: Payload) => string,
  run: (payload: Payload) => Promise<unknown>,
): DesktopMethod {
  return method(async (payload, { signal }) => {
    const allowed = await requestApproval(name, description, detailOf(payload), undefined, signal);
    if (!allowed || signal?.aborted) throw rpcError(DENIED_BY_USER);
    return run(payload);
  });
}

/** A failure as an answer to the agent. */
export function failureValue(failure: unknown): { success: false; error: string } {
  return { success: false, error: failureText(failure) };
}

/** Invokes `command` and answers its JSON value; every failure becomes an answer. */
export async function callCommand<C extends OwnCommand>(command: C, args: ForwardedArgs<C>): Promise<unknown> {
  try {
    const value: unknown = await desktop().command(command, args);
    return value === undefined ? null : value;
  } catch (failure) {
    return failureValue(failure);
  }
}

/** Argument mapping: `[argKey, payloadKey?, default?]`; a key without a default is left out when missing. */
export type ArgMapping<K extends string = string> = readonly [K] | readonly [K, string] | readonly [K, string, unknown];

export function mapArgs<K extends string>(...mappings: ArgMapping<K>[]): (payload: Payload) => Partial<Record<K, unknown>> {
  return (payload) => {
    const args: Partial<Record<K, unknown>> = {};
    for (const mapping of mappings) {
      const [argKey, payloadKey = argKey] = mapping;
      const value = Object.hasOwn(payload, payloadKey) ? payload[payloadKey] : undefined;
      if (value !== undefined) args[argKey] = value;
      else if (mapping.length === 3) args[argKey] = mapping[2];
    }
    return args;
  };
}

/** A pass-through to an own IPC command that never raises; `mappings` name its arguments. */
export function invokeCommandTool<C extends OwnCommand>(command: C, ...mappings: ArgMapping<CommandArgKey<C>>[]): DesktopMethod {
  const argsOf = mapArgs(...mappings);
  return method((payload) => callCommand(command, argsOf(payload)), failureValue);
}
