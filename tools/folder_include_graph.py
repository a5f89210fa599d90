#!/usr/bin/env python3
"""Prints the folder-to-folder include edges under a source folder and the cycles among them.

    tools/folder_include_graph.py [src/conversations]

Each edge "a -> b (n)" says that n #include lines in files of folder a name a header of
folder b. Cycles are the strongly connected groups of more than one folder. Exit status 1
when there is a cycle, 2 when the folder does not exist.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def folder_edges(root, top):
    prefix = os.path.relpath(root, top).replace(os.sep, "/") + "/"
    edges = {}
    for folder, _, files in os.walk(root):
        source = os.path.relpath(folder, root).replace(os.sep, "/")
        for name in files:
            if not name.endswith((".h", ".cpp")):
                continue
            with open(os.path.join(folder, name), encoding="utf-8", errors="replace") as f:
                for line in f:
                    m = INCLUDE.match(line)
                    if not m or not m.group(1).startswith(prefix):
                        continue
                    target = os.path.dirname(m.group(1)[len(prefix):])
                    if target and target != source:
                        edges[(source, target)] = edges.get((source, target), 0) + 1
    return edges


def cycles(edges):
    graph = {}
    for a, b in edges:
        graph.setdefault(a, set()).add(b)
        graph.setdefault(b, set())
    index, low, stack, on, groups = {}, {}, [], set(), []

    def visit(v):
        index[v] = low[v] = len(index)
        stack.append(v)
        on.add(v)
        for w in sorted(graph[v]):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            group = []
            while True:
                w = stack.pop()
                on.discard(w)
                group.append(w)
                if w == v:
                    break
            if len(group) > 1:
                groups.append(sorted(group))

    for v in sorted(graph):
        if v not in index:
            visit(v)
    return groups


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else "src/conversations"
    if not os.path.isdir(root):
        print(f"no folder {root}", file=sys.stderr)
        return 2
    top = os.path.dirname(os.path.normpath(root))
    edges = folder_edges(root, top)
    for (a, b), n in sorted(edges.items()):
        print(f"{a} -> {b} ({n})")
    groups = cycles(edges)
    for group in groups:
        print("cycle: " + " ".join(group))
    if not groups:
        print("no cycle")
    return 1 if groups else 0


if __name__ == "__main__":
    sys.exit(main())
