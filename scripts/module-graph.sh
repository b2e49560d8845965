#!/usr/bin/env bash
# Lists the links between the native modules as the CMake targets declare them, tests included,
# and fails on any link that the module rules (cmake/module-rules.txt) do not allow.
# Usage: scripts/module-graph.sh [BUILD_DIR]
# Without BUILD_DIR it configures the tree into a throwaway folder.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

build="${1:-$scratch/build}"
# The web UI's assets are a target like any other; configuring does not build them.
cmake -S "$root" -B "$build" -G Ninja -DULMIO_BUILD_TESTS=ON --graphviz="$scratch/graph.dot" \
  >"$scratch/configure.log" 2>&1 || { cat "$scratch/configure.log" >&2; exit 2; }

python3 - "$root" "$root/cmake/module-rules.txt" "$scratch/graph.dot" <<'PY'
import glob, os, re, sys

root, rules_file, dot = sys.argv[1], sys.argv[2], sys.argv[3]
failed = False
def fail(text):
    global failed
    print(text, file=sys.stderr)
    failed = True

# ---- the rules
modules, tests, allowed, forbidden = [], {}, set(), {}
edge_line = re.compile(r"^(allow|forbid)\s+(\S+)\s*->\s*([^:]+?)\s*:\s*(.+)$")
for number, raw in enumerate(open(rules_file, encoding="utf-8"), 1):
    line = raw.split("#", 1)[0].strip() if not raw.lstrip().startswith(("allow", "forbid")) else raw.strip()
    if not line:
        continue
    where = f"{os.path.relpath(rules_file, root)}:{number}"
    if line.startswith("module "):
        modules.append(line.split()[1])
    elif line.startswith("tests "):
        m = re.match(r"^tests\s+(\S+)\s*=\s*(\S+)$", line)
        if not m:
            sys.exit(f"{where}: cannot read: {line}")
        tests[m.group(1)] = m.group(2)
    elif m := edge_line.match(line):
        kind, source, targets, reason = m.groups()
        for target in (t.strip() for t in targets.split(",")):
            if target.endswith("/*"):
                matched = [x for x in modules if x.startswith(target[:-1])]
            else:
                matched = [target]
            for b in matched:
                if source not in modules or b not in modules:
                    sys.exit(f"{where}: unknown module in {source} -> {b}")
                if kind == "allow":
                    allowed.add((source, b))
                else:
                    forbidden[(source, b)] = reason
    else:
        sys.exit(f"{where}: cannot read: {line}")
for module in tests.values():
    if module not in modules:
        sys.exit(f"{rules_file}: tests of an unknown module {module}")
for edge in sorted(allowed & set(forbidden)):
    fail(f"the rules both allow and forbid {edge[0]} -> {edge[1]}")
rank = {m: i for i, m in enumerate(modules)}

# ---- which module defines each target: the folder of the CMake file that declares it (the
# longest declared folder wins); tests count as their module's.
folders = {m: m for m in modules}
folders.update(tests)
define = re.compile(r"^\s*(?:add_library|add_executable|ulmio_module)\(\s*([A-Za-z0-9_.+-]+)", re.M)
glob_tests = re.compile(r"^\s*ulmio_glob_tests\(\s*PREFIX\s+(\S+)", re.M)
owner, is_test = {}, {}
for folder in sorted(folders, key=len):
    base = os.path.join(root, folder)
    for dirpath, dirnames, filenames in os.walk(base):
        dirnames[:] = [d for d in dirnames if d not in ("node_modules", "dist", "build")]
        rel = os.path.relpath(dirpath, root)
        # A nested folder declared on its own is read on its own turn.
        if rel != folder and any(rel == f or rel.startswith(f + "/") for f in folders
                                 if len(f) > len(folder) and f.startswith(folder + "/")):
            continue
        for name in filenames:
            if not (name == "CMakeLists.txt" or (folder == "cmake" and name.endswith(".cmake"))):
                continue
            text = open(os.path.join(dirpath, name), encoding="utf-8").read()
            found = [t for t in define.findall(text) if t != "target"]  # the helper's parameter
            for prefix in glob_tests.findall(text):
                found += [prefix + os.path.basename(p)[:-4]
                          for p in glob.glob(os.path.join(dirpath, "*_test.cpp"))]
            for target in found:
                owner[target] = folders[folder]
                is_test[target] = folder in tests

# ---- target links from CMake's graph: `"nodeA" -> "nodeB" [style] // a -> b`.
edges = {}     # (module, module) -> "public" | "private"
evidence = {}  # (module, module) -> the target links that make it
for line in open(dot, encoding="utf-8"):
    m = re.search(r'->\s*"[^"]+"\s*(\[[^\]]*\])?\s*//\s*(\S+)\s*->\s*(\S+)', line)
    if not m:
        continue
    style, a, b = m.group(1) or "", m.group(2), m.group(3)
    ma, mb = owner.get(a), owner.get(b)
    if not ma or not mb or ma == mb:
        continue
    key = (ma, mb)
    evidence.setdefault(key, []).append(f"{a} -> {b}" + (" (a test)" if is_test.get(a) else ""))
    if not is_test.get(a) and edges.get(key) != "public":
        edges[key] = "private" if "dotted" in style else "public"

# ---- the graph of the product, one module a line.
for module in modules:
    deps = sorted((b for (a, b) in edges if a == module), key=rank.get)
    shown = [b + ("" if edges[(module, b)] == "public" else " (private)") for b in deps]
    print(f"{module:18} -> {', '.join(shown) if shown else '-'}")

for key in sorted(evidence, key=lambda k: (rank[k[0]], rank[k[1]])):
    if key in allowed:
        continue
    a, b = key
    why = f": {forbidden[key]}" if key in forbidden else " (no rule allows it)"
    fail(f"{'forbidden' if key in forbidden else 'not allowed'}: {a} -> {b}{why}")
    for link in evidence[key]:
        fail(f"    {link}")

# The allowed links alone must leave the modules in an order: no cycle.
state, stack = {}, []
def visit(m):
    state[m] = "open"
    stack.append(m)
    for (a, n) in sorted(allowed):
        if a != m:
            continue
        if state.get(n) == "open":
            fail("the rules allow a cycle: " + " -> ".join(stack[stack.index(n):] + [n]))
        elif n not in state:
            visit(n)
    stack.pop()
    state[m] = "done"
for m in modules:
    if m not in state:
        visit(m)

sys.exit(1 if failed else 0)
PY
