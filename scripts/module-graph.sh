#!/usr/bin/env bash
# Lists the dependencies between the native modules as the CMake targets declare them, and
# fails on a cycle or a backward edge (a module linking one that comes later in the order
# below). Usage: scripts/module-graph.sh [BUILD_DIR]
# Without BUILD_DIR it configures the tree into a throwaway folder (a couple of seconds).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

build="${1:-$scratch/build}"
cmake -S "$root" -B "$build" -G Ninja -DULMIO_BUILD_TESTS=OFF --graphviz="$scratch/graph.dot" \
  >"$scratch/configure.log" 2>&1 || { cat "$scratch/configure.log" >&2; exit 2; }

python3 - "$root" "$scratch/graph.dot" <<'PY'
import os, re, sys

root, dot = sys.argv[1], sys.argv[2]

# The modules from the bottom up: a module may link only modules listed before it.
ORDER = [
    "cmake",             # the generated settings header
    "platform/base",
    "platform/xdg",
    "platform/shell",
    "platform/desktop",
    "platform/ax",
    "vantor",
    "brixel",            # its native front
    "web",               # the embedded web UI
    "plugins/signin",
    "src/payload",
    "src/manifest",
    "src/tools",
    "src/sidecar",
    "src/browser",
    "src/computer",
    "src/companion",
    "src/app",
]
rank = {m: i for i, m in enumerate(ORDER)}

# Which module defines each target: the folder of the CMake file that declares it.
define = re.compile(r"^\s*(?:add_library|add_executable|ulmio_module)\(\s*([A-Za-z0-9_.+-]+)", re.M)
owner = {}
for module in ORDER:
    base = os.path.join(root, module)
    for dirpath, dirnames, filenames in os.walk(base):
        dirnames[:] = [d for d in dirnames if d not in ("node_modules", "dist", "build")]
        for name in filenames:
            if name == "CMakeLists.txt" or (module == "cmake" and name.endswith(".cmake")):
                with open(os.path.join(dirpath, name), encoding="utf-8") as f:
                    for target in define.findall(f.read()):
                        if target != "target":  # the helper's own parameter name
                            owner[target] = module

# Target edges from CMake's graph: `"nodeA" -> "nodeB" [style] // a -> b`.
edges = {}
for line in open(dot, encoding="utf-8"):
    m = re.search(r'->\s*"[^"]+"\s*(\[[^\]]*\])?\s*//\s*(\S+)\s*->\s*(\S+)', line)
    if not m:
        continue
    style, a, b = m.group(1) or "", m.group(2), m.group(3)
    ma, mb = owner.get(a), owner.get(b)
    if not ma or not mb or ma == mb:
        continue
    kind = "private" if "dotted" in style else "public"
    key = (ma, mb)
    if edges.get(key) != "public":
        edges[key] = kind

# The graph, one module a line.
for module in ORDER:
    deps = sorted((b for (a, b) in edges if a == module), key=rank.get)
    shown = [b + ("" if edges[(module, b)] == "public" else " (private)") for b in deps]
    print(f"{module:18} -> {', '.join(shown) if shown else '-'}")

failed = False
for (a, b) in sorted(edges):
    if rank[b] > rank[a]:
        print(f"backward edge: {a} -> {b}", file=sys.stderr)
        failed = True

# Cycles among modules (any cycle also shows as a backward edge; named here in full).
graph = {m: [b for (a, b) in edges if a == m] for m in ORDER}
state, stack = {}, []
def visit(m):
    global failed
    state[m] = "open"
    stack.append(m)
    for n in graph[m]:
        if state.get(n) == "open":
            print("cycle: " + " -> ".join(stack[stack.index(n):] + [n]), file=sys.stderr)
            failed = True
        elif n not in state:
            visit(n)
    stack.pop()
    state[m] = "done"
for m in ORDER:
    if m not in state:
        visit(m)

sys.exit(1 if failed else 0)
PY
