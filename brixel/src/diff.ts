// Line difference of two texts (Myers' O(ND) algorithm), printed as "+ line" / "- line".

export interface LineDiff {
  text: string;
  added: number;
  removed: number;
}

// Beyond this many edits the exact search costs too much memory; a coarser comparison is used.
const MAX_EDITS = 2000;

export function diffLines(before: string, after: string): LineDiff {
  const a = before ? before.split("\n") : [];
  const b = after ? after.split("\n") : [];
  // Equal head and tail lines need no search.
  let head = 0;
  while (head < a.length && head < b.length && a[head] === b[head]) head++;
  let tail = 0;
  while (tail < a.length - head && tail < b.length - head && a[a.length - 1 - tail] === b[b.length - 1 - tail]) tail++;
  const x = a.slice(head, a.length - tail);
  const y = b.slice(head, b.length - tail);
  const ops = myers(x, y) ?? coarse(x, y);
  const lines: string[] = [];
  let added = 0;
  let removed = 0;
  for (const [op, line] of ops) {
    if (op === "+") added++;
    if (op === "-") removed++;
    if (op !== " ") lines.push(`${op} ${line}`);
  }
  return { text: lines.join("\n"), added, removed };
}

type Op = [" " | "+" | "-", string];

/** Lines that lost or gained occurrences, without the exact order of edits. */
function coarse(a: string[], b: string[]): Op[] {
  const count = new Map<string, number>();
  for (const l of a) count.set(l, (count.get(l) ?? 0) + 1);
  const ops: Op[] = [];
  const kept = new Map<string, number>();
  for (const l of b) {
    const c = count.get(l) ?? 0;
    if (c > 0) {
      count.set(l, c - 1);
      kept.set(l, (kept.get(l) ?? 0) + 1);
    } else ops.push(["+", l]);
  }
  const removed: Op[] = [];
  for (const l of a) {
    const k = kept.get(l) ?? 0;
    if (k > 0) kept.set(l, k - 1);
    else removed.push(["-", l]);
  }
  return [...removed, ...ops];
}

function myers(a: string[], b: string[]): Op[] | null {
  const n = a.length;
  const m = b.length;
  const max = n + m;
  if (max === 0) return [];
  const limit = Math.min(max, MAX_EDITS);
  const offset = limit + 1;
  const v = new Int32Array(2 * limit + 3);
  const trace: Int32Array[] = [];
  for (let d = 0; d <= limit; d++) {
    trace.push(v.slice());
    for (let k = -d; k <= d; k += 2) {
      let xx = k === -d || (k !== d && v[offset + k - 1]! < v[offset + k + 1]!) ? v[offset + k + 1]! : v[offset + k - 1]! + 1;
      let yy = xx - k;
      while (xx < n && yy < m && a[xx] === b[yy]) {
        xx++;
        yy++;
      }
      v[offset + k] = xx;
      if (xx >= n && yy >= m) return backtrack(trace, a, b, offset, d);
    }
  }
  return null;
}

function backtrack(trace: Int32Array[], a: string[], b: string[], offset: number, dEnd: number): Op[] {
  const ops: Op[] = [];
  let x = a.length;
  let y = b.length;
  for (let d = dEnd; d > 0; d--) {
    const v = trace[d]!;
    const k = x - y;
    const prevK = k === -d || (k !== d && v[offset + k - 1]! < v[offset + k + 1]!) ? k + 1 : k - 1;
    const prevX = v[offset + prevK]!;
    const prevY = prevX - prevK;
    while (x > prevX && y > prevY) {
      ops.push([" ", a[--x]!]);
      y--;
    }
    if (x === prevX) ops.push(["+", b[--y]!]);
    else ops.push(["-", a[--x]!]);
  }
  while (x > 0 && y > 0) {
    ops.push([" ", a[--x]!]);
    y--;
  }
  return ops.reverse();
}
