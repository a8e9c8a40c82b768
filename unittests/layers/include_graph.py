#!/usr/bin/env python3
"""Holds the harness's include graph to one direction.

A module is a header with its .cpp files (name.h, name.cpp, name_posix.cpp, name_windows.cpp);
the public headers live in harness/include/harness/ and are named as they are included,
"harness/name.h". The check fails when modules include each other in a cycle, when the harness
includes anything outside harness/ of this project (it knows nothing of the suite or the tool),
when a bottom layer reaches up (the platform layer must not include error.h, the text helpers
nothing of the platform layer, the clean-up registry nothing of the program runner), when a public header includes a header that is not public, or
when a suite of this project (tests/, examples/) includes one.

Usage: include_graph.py PROJECT_ROOT   (exit 0: one direction; 1: the faults are listed)
"""
import os
import re
import sys

INCLUDE = re.compile(r'#include "([^"]+)"')
PLATFORM_SUFFIX = re.compile(r'_(posix|windows)$')
# (module, module it must not include)
FORBIDDEN = [
    ("harness/platform/system", "harness/error"),
    ("harness/text", "harness/platform/system"),
    ("harness/error_kind", "harness/platform/system"),
    # The clean-up registry is told how to end a process tree when one is registered; it knows
    # nothing of the program runner, which registers there.
    ("harness/cleanup", "harness/process"),
    ("harness/cleanup", "harness/platform/process_system"),
    ("harness/platform/cleanup", "harness/process"),
    ("harness/platform/cleanup", "harness/platform/process_system"),
]


PUBLIC_DIRECTORY = "harness/include/"
SUITE_DIRECTORIES = ["tests", "examples"]


def module_of(path):
    if path.startswith(PUBLIC_DIRECTORY):
        path = path[len(PUBLIC_DIRECTORY):]
    return PLATFORM_SUFFIX.sub("", os.path.splitext(path)[0])


def includes_of(root, path):
    with open(os.path.join(root, path), encoding="utf-8") as source:
        for line in source:
            match = INCLUDE.match(line.strip())
            if match:
                yield match.group(1)


def files_below(root, directory):
    for parent, _, files in os.walk(os.path.join(root, directory)):
        for name in sorted(files):
            if name.endswith((".h", ".cpp")):
                yield os.path.relpath(os.path.join(parent, name), root).replace(os.sep, "/")


def public_faults(root):
    """Public headers and the suites include no header of the harness that is not public."""
    public = {path[len(PUBLIC_DIRECTORY):] for path in files_below(root, PUBLIC_DIRECTORY)}
    faults = []
    users = list(files_below(root, PUBLIC_DIRECTORY))
    for directory in SUITE_DIRECTORIES:
        users += files_below(root, directory)
    for path in users:
        for included in includes_of(root, path):
            if included.startswith("harness/") and included not in public:
                faults.append(f"{path} includes {included}, which is not a public header")
    return faults


def read_graph(root):
    graph = {}
    outside = []
    for path in files_below(root, "harness"):
        module = module_of(path)
        targets = graph.setdefault(module, set())
        for included in includes_of(root, path):
            if not included.startswith("harness/"):
                outside.append(f"{path} includes {included}")
                continue
            target = module_of(included)
            if target != module:
                targets.add(target)
    return graph, outside


def cycles(graph):
    """The strongly connected components of more than one module (Tarjan's algorithm)."""
    index, low, stack, on_stack, found = {}, {}, [], set(), []
    counter = [0]

    def visit(node):
        index[node] = low[node] = counter[0]
        counter[0] += 1
        stack.append(node)
        on_stack.add(node)
        for target in sorted(graph.get(node, ())):
            if target not in index:
                visit(target)
                low[node] = min(low[node], low[target])
            elif target in on_stack:
                low[node] = min(low[node], index[target])
        if low[node] == index[node]:
            component = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                component.append(member)
                if member == node:
                    break
            if len(component) > 1:
                found.append(sorted(component))

    for node in sorted(graph):
        if node not in index:
            visit(node)
    return found


def main():
    root = sys.argv[1]
    graph, faults = read_graph(root)
    faults += ["modules include each other: " + ", ".join(cycle) for cycle in cycles(graph)]
    faults += [f"{module} includes {target}" for module, target in FORBIDDEN if target in graph.get(module, ())]
    faults += public_faults(root)
    for fault in faults:
        print(fault)
    print(f"include graph: {len(graph)} modules, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
