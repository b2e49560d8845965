// The JSON report: always the last line of standard output.

export type Report =
  | { success: true; data: unknown; truncated?: boolean; lifecycle?: Lifecycle }
  | { success: false; error: string; data?: unknown; lifecycle?: Lifecycle };

export interface Lifecycle {
  session: string;
  daemon: "started" | "running";
  daemonPid: number;
  browser: "launched" | "relaunched" | "running" | "none";
}

const bytes = (v: unknown): number => Buffer.byteLength(JSON.stringify(v));

/** Keeps the report within `max` bytes: references go first, then the longest texts are cut. */
export function capReport(report: Report, max: number | null): Report {
  if (max === null || bytes(report) <= max) return report;
  const copy = JSON.parse(JSON.stringify(report)) as Record<string, unknown>;
  copy.truncated = true;
  const dropRefs = (v: unknown): void => {
    if (Array.isArray(v)) v.forEach(dropRefs);
    else if (v && typeof v === "object") {
      const o = v as Record<string, unknown>;
      if ("refs" in o) delete o.refs;
      Object.values(o).forEach(dropRefs);
    }
  };
  dropRefs(copy.data);
  for (let round = 0; round < 50 && bytes(copy) > max; round++) {
    // Find the longest string and cut it.
    let best: { holder: Record<string, unknown> | unknown[]; key: string | number; len: number } | null = null;
    const visit = (holder: Record<string, unknown> | unknown[], key: string | number, v: unknown): void => {
      if (typeof v === "string") {
        if (!best || v.length > best.len) best = { holder, key, len: v.length };
      } else if (Array.isArray(v)) v.forEach((x, i) => visit(v, i, x));
      else if (v && typeof v === "object") for (const [k, x] of Object.entries(v)) visit(v as Record<string, unknown>, k, x);
    };
    visit(copy, "data", copy.data);
    const b = best as { holder: Record<string, unknown> | unknown[]; key: string | number; len: number } | null;
    if (!b || b.len < 64) break;
    // The longest cut that fits (escapes make bytes and characters differ, so search for it).
    const holder = b.holder as Record<string | number, string>;
    const s = holder[b.key]!;
    const MARK = "\n…[truncated]";
    let lo = 0;
    let hi = s.length - 1;
    while (lo < hi) {
      const mid = Math.ceil((lo + hi) / 2);
      holder[b.key] = s.slice(0, mid) + MARK;
      if (bytes(copy) <= max) lo = mid;
      else hi = mid - 1;
    }
    // Never split a surrogate pair.
    if (lo > 0 && /[\uD800-\uDBFF]/.test(s[lo - 1]!)) lo--;
    holder[b.key] = s.slice(0, lo) + MARK;
  }
  return copy as unknown as Report;
}

/** Human-readable lines shown before the report when --json is not given. */
export function humanText(report: Report): string | null {
  if (!report.success) return `error: ${report.error}`;
  const d = report.data as Record<string, unknown> | null;
  if (d && typeof d === "object") {
    for (const key of ["snapshot", "diff", "text", "value"]) if (typeof d[key] === "string") return d[key] as string;
  }
  return null;
}
