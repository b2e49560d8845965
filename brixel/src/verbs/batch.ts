// Several steps in one run: the steps come as a JSON array of argument lists on standard input.
import { echo, err, ok, safeMessage, type Result } from "../result.js";
import { Cancelled } from "./act.js";
import { VERBS } from "./index.js";
import type { VerbContext } from "./types.js";

export const MAX_STEPS = 1000;

export function parseBatchFlags(args: string[]): Result<{ bail: boolean }> {
  let bail = false;
  for (const a of args) {
    if (a === "--bail") bail = true;
    else if (a !== "--json") return err(`unknown batch option ${echo(a)}; use --bail`);
  }
  return ok({ bail });
}

/** Checks every step before any runs, so a typo in step 5 does not leave steps 1-4 done. */
export function parseSteps(input: string): Result<string[][]> {
  let value: unknown;
  try {
    value = JSON.parse(input);
  } catch {
    return err("batch expects a JSON array of steps on standard input, each an array of strings");
  }
  if (!Array.isArray(value)) return err("batch expects a JSON array of steps on standard input");
  if (value.length === 0) return err("batch needs at least one step");
  if (value.length > MAX_STEPS) return err(`batch is limited to ${MAX_STEPS} steps`);
  const steps: string[][] = [];
  for (const [i, step] of value.entries()) {
    if (!Array.isArray(step) || step.length === 0 || !step.every((s) => typeof s === "string")) {
      return err(`step ${i + 1}: expected a non-empty array of strings`);
    }
    const [name, ...args] = step as string[];
    const v = VERBS.get(name!);
    if (!v) return err(`step ${i + 1}: unknown or unsupported verb ${echo(name!)} in a batch`);
    const parsed = v.parse(args);
    if (!parsed.ok) return err(`step ${i + 1}: ${parsed.error}`);
    steps.push(step as string[]);
  }
  return ok(steps);
}

export interface StepResult {
  step: number;
  verb: string;
  success: boolean;
  data?: unknown;
  error?: string;
}

export type BatchOutcome =
  | { ok: true; data: { results: StepResult[]; completed: number; failed: number; total: number } }
  | { ok: false; error: string; data: { results: StepResult[]; completed: number; failed: number; total: number } };

export async function runBatch(ctx: VerbContext, steps: string[][], bail: boolean): Promise<BatchOutcome> {
  const results: StepResult[] = [];
  let failed = 0;
  for (const [i, [name, ...args]] of steps.entries()) {
    if (ctx.signal.aborted) throw new Cancelled();
    const v = VERBS.get(name!)!;
    const parsed = v.parse(args);
    try {
      if (!parsed.ok) throw new Error(parsed.error);
      const data = await v.run(ctx, parsed.value);
      results.push({ step: i + 1, verb: name!, success: true, data });
    } catch (e) {
      if (e instanceof Cancelled) throw e;
      failed++;
      const error = safeMessage(e);
      results.push({ step: i + 1, verb: name!, success: false, error });
      if (bail) {
        const summary = { results, completed: i + 1 - failed, failed, total: steps.length };
        return { ok: false, error: `step ${i + 1} (${name}) failed: ${error}`, data: summary };
      }
    }
  }
  return { ok: true, data: { results, completed: steps.length - failed, failed, total: steps.length } };
}
