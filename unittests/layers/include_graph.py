#!/usr/bin/env python3
"""Holds the harness's include graph to one direction.

A module is a header with its .cpp files (name.h, name.cpp, name_posix.cpp, name_windows.cpp).
The check fails when modules include each other in a cycle, when the harness includes anything
outside harness/ of this project (it knows nothing of the suite or the tool), or when a bottom
layer reaches up: the platform layer must not include error.h, the text helpers nothing of the
platform layer.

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
]


def module_of(path):
    return PLATFORM_SUFFIX.sub("", os.path.splitext(path)[0])


def read_graph(root):
    graph = {}
    outside = []
    for directory, _, files in os.walk(os.path.join(root, "harness")):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.relpath(os.path.join(directory, name), root).replace(os.sep, "/")
            module = module_of(path)
            targets = graph.setdefault(module, set())
            with open(os.path.join(root, path), encoding="utf-8") as source:
                for line in source:
                    match = INCLUDE.match(line.strip())
                    if not match:
                        continue
                    included = match.group(1)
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
    for fault in faults:
        print(fault)
    print(f"include graph: {len(graph)} modules, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
