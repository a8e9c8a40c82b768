#!/usr/bin/env python3
"""Holds the harness's include graph to one direction.

The harness has four layers, each a folder of harness/: base/ (text, paths, setting values),
platform/ (the operating system's services), toolkit/ (checks, homes, golden files, the line
diff) and runner/ (the case runner, its reports and console). A file includes headers of its own
layer and of those below, never of one above. Private headers are included by their path below
harness/ ("platform/system.h"); public ones, in harness/include/harness/, as "harness/name.h", and
each belongs to the layer that PUBLIC_LAYER names.

A module is a header with its .cpp files (name.h, name.cpp, name_posix.cpp, name_windows.cpp).
The check fails when modules include each other in a cycle, when a file includes a header of a
higher layer, when the harness includes anything outside harness/ of this project (it knows
nothing of the suite or the tool), when a bottom module reaches up within its layer (FORBIDDEN),
when a public header includes a header that is not public or has no layer, when a suite of this
project (tests/, examples/) includes a private header, or when golden_cli includes a private
header of the toolkit or the runner.

Usage: include_graph.py PROJECT_ROOT   (exit 0: one direction; 1: the faults are listed)
"""
import os
import re
import sys

INCLUDE = re.compile(r'#include "([^"]+)"')
PLATFORM_SUFFIX = re.compile(r'_(posix|windows)$')
LAYERS = ["base", "platform", "toolkit", "runner"]
# The layer of each public header (by its name below harness/include/).
PUBLIC_LAYER = {
    "harness/expected": "base",
    "harness/error_kind": "base",
    "harness/path_text": "base",
    "harness/setting_value": "base",
    "harness/source_location": "base",
    "harness/text": "base",
    "harness/extend/cleanup": "platform",
    "harness/error": "platform",
    "harness/file_io": "platform",
    "harness/extend/interrupt": "platform",
    "harness/output_budget": "platform",
    "harness/process": "platform",
    "harness/settings": "platform",
    "harness/temp_directory": "platform",
    "harness/byte_list": "toolkit",
    "harness/checks": "toolkit",
    "harness/golden": "toolkit",
    "harness/line_diff": "toolkit",
    "harness/output_redactions": "toolkit",
    "harness/suite_hooks": "toolkit",
    "harness/bencher": "runner",
    "harness/case_list": "runner",
    "harness/harness": "runner",
    "harness/output_capture": "runner",
    "harness/extend/capture_streams": "runner",
    "harness/test_case": "runner",
}
# (module, module it must not include): order within a layer.
FORBIDDEN = [
    ("platform/system", "harness/error"),
    ("base/text", "platform/system"),
    ("harness/error_kind", "platform/system"),
    # The clean-up registry is told how to end a process tree when one is registered; it knows
    # nothing of the program runner, which registers there.
    ("harness/extend/cleanup", "harness/process"),
    ("harness/extend/cleanup", "platform/process_system"),
    ("platform/cleanup", "harness/process"),
    ("platform/cleanup", "platform/process_system"),
]

HARNESS = "harness/"
PUBLIC_DIRECTORY = "harness/include/"
SUITE_DIRECTORIES = ["tests", "examples"]
GOLDEN_CLI = "golden_cli"
# What golden_cli may include of the harness's private headers: the platform layer's.
GOLDEN_CLI_PRIVATE = ["platform/"]


def module_of(path):
    """The module of a file below harness/, or of an include spelling."""
    if path.startswith(PUBLIC_DIRECTORY):
        path = path[len(PUBLIC_DIRECTORY):]
    elif path.startswith(HARNESS) and path.split("/")[1] in LAYERS:
        path = path[len(HARNESS):]
    return PLATFORM_SUFFIX.sub("", os.path.splitext(path)[0])


def layer_of(module):
    if module.startswith(HARNESS):
        return PUBLIC_LAYER.get(module)
    first = module.split("/")[0]
    return first if first in LAYERS else None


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


def private_spelling(included):
    return included.split("/")[0] in LAYERS


def public_faults(root):
    """Public headers and the suites include no header of the harness that is not public."""
    public = {path[len(PUBLIC_DIRECTORY):] for path in files_below(root, PUBLIC_DIRECTORY)}
    faults = []
    for path in files_below(root, PUBLIC_DIRECTORY):
        if module_of(path) not in PUBLIC_LAYER:
            faults.append(f"{path} is a public header without a layer in PUBLIC_LAYER")
    users = list(files_below(root, PUBLIC_DIRECTORY))
    for directory in SUITE_DIRECTORIES:
        users += files_below(root, directory)
    for path in users:
        for included in includes_of(root, path):
            if private_spelling(included) or (included.startswith(HARNESS) and included not in public):
                faults.append(f"{path} includes {included}, which is not a public header")
    for path in files_below(root, GOLDEN_CLI):
        for included in includes_of(root, path):
            if private_spelling(included) and not included.startswith(tuple(GOLDEN_CLI_PRIVATE)):
                faults.append(f"{path} includes {included}, which is private to the harness's {included.split('/')[0]}")
    return faults


def read_graph(root):
    graph = {}
    faults = []
    for path in files_below(root, "harness"):
        module = module_of(path)
        layer = layer_of(module)
        if layer is None and not module.startswith(HARNESS):
            faults.append(f"{path} lies in no layer ({', '.join(LAYERS)})")
        targets = graph.setdefault(module, set())
        for included in includes_of(root, path):
            if not (included.startswith(HARNESS) or private_spelling(included)):
                faults.append(f"{path} includes {included}")
                continue
            target = module_of(included)
            if target == module:
                continue
            targets.add(target)
            target_layer = layer_of(target)
            if layer and target_layer and LAYERS.index(target_layer) > LAYERS.index(layer):
                faults.append(f"{path} ({layer}) includes {included} ({target_layer}), a layer above")
    return graph, faults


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
