// What every verb provides: a parser for its arguments (run before any browser work) and a body.
import type { Session } from "../session.js";
import type { Result } from "../result.js";

export interface VerbContext {
  session: Session;
  signal: AbortSignal;
  /** Milliseconds that a wait or an action may take. */
  timeout: number;
  /** The caller's working folder, against which relative file operands resolve. */
  cwd: string;
}

export interface Verb<P = unknown> {
  name: string;
  usage: string;
  parse(args: string[]): Result<P>;
  run(ctx: VerbContext, params: P): Promise<unknown>;
}

/** Declares a verb with its parameter type checked between `parse` and `run`. */
export function verb<P>(v: Verb<P>): Verb<unknown> {
  return v as unknown as Verb<unknown>;
}
