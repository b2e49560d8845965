// The table joining verb names to their parsers and bodies.
import { elementVerbs } from "./element.js";
import { findVerbs } from "./find.js";
import { navigationVerbs } from "./navigation.js";
import { pageVerbs } from "./page.js";
import { snapshotVerbs } from "./snapshot.js";
import type { Verb } from "./types.js";

export const VERBS: ReadonlyMap<string, Verb> = new Map(
  [...navigationVerbs, ...snapshotVerbs, ...elementVerbs, ...pageVerbs, ...findVerbs].map((v) => [v.name, v]),
);

/** Verbs handled outside the table: by the program itself or by the daemon's own loop. */
export const SPECIAL_VERBS = ["install", "close", "batch"] as const;

export function verbList(): string {
  return [...VERBS.keys(), ...SPECIAL_VERBS].sort().join(", ");
}
