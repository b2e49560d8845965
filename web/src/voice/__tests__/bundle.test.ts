// The room SDK is large and loads with the first voice start, and the session's view with it; a
// static import anywhere would pull them back into the shell's first chunk.
import { readdirSync, readFileSync } from "node:fs";
import { join, relative } from "node:path";
import { expect, it } from "vitest";

// Tests run from web/.
const src = join(process.cwd(), "src");

function sources(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) return entry.name === "__tests__" ? [] : sources(path);
    return /\.tsx?$/.test(entry.name) ? [path] : [];
  });
}

it("only the lazily loaded adapter imports the room SDK, and nothing imports the adapter or the session's view statically", () => {
  const offenders: string[] = [];
  for (const path of sources(src)) {
    const file = relative(src, path);
    const text = readFileSync(path, "utf8");
    // `import type` is erased from the bundle; value imports are not.
    const valueImports = [...text.matchAll(/^\s*(?:import|export)\s+(?!type\b)[^;]*?from\s+"([^"]+)"/gms)].map((m) => m[1]);
    if (file !== "voice/livekit-session.ts" && valueImports.includes("livekit-client")) offenders.push(`${file} imports livekit-client`);
    if (valueImports.some((name) => /(^|\/)livekit-session$/.test(name))) offenders.push(`${file} imports the adapter statically`);
    // The session's overlay loads with the first start too.
    if (
      file !== "voice/voice-session-view.tsx" &&
      valueImports.some((name) => /(^|\/)(voice-session-view|agent-control-bar|agent-visualiser)$/.test(name))
    )
      offenders.push(`${file} imports the session view statically`);
  }
  expect(offenders).toEqual([]);
});
