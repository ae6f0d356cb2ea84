#!/usr/bin/env python3
"""The tree's include graph: which top folder includes which (a subfolder counts as its top
folder, as cpu/handlers does as cpu), the pairs of folders that include each other, and the
cycles between the modules of one folder (a .cpp and its .h are one module).

    scripts/include_graph.py [tree]
"""
import collections
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/([^"]+)"')
SOURCES = ('.cpp', '.h')


def top_folders(root):
    return sorted(name for name in os.listdir(root)
                  if os.path.isdir(os.path.join(root, name)) and not name.startswith(('.', 'build'))
                  and name not in ('tests', 'bench', 'cmake', 'scripts'))


def read_includes(root, folders):
    """(including file, included file) for every include of a file of the tree's folders."""
    for folder in folders:
        for directory, _, names in sorted(os.walk(os.path.join(root, folder))):
            for name in sorted(names):
                if not name.endswith(SOURCES):
                    continue
                path = os.path.relpath(os.path.join(directory, name), root)
                with open(os.path.join(root, path), errors='replace') as source:
                    for line in source:
                        match = INCLUDE.match(line)
                        if match and match.group(1) in folders:
                            yield path, match.group(1) + '/' + match.group(2)


def module(path):
    return os.path.splitext(path)[0]


def cycles(graph):
    found, state = [], {}

    def visit(node, path):
        state[node] = 'open'
        path.append(node)
        for next_node in sorted(graph.get(node, ())):
            if state.get(next_node) == 'open':
                found.append(path[path.index(next_node):] + [next_node])
            elif next_node not in state:
                visit(next_node, path)
        path.pop()
        state[node] = 'done'

    for node in sorted(graph):
        if node not in state:
            visit(node, [])
    return found


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..')
    folders = top_folders(root)
    between = collections.defaultdict(list)
    within = collections.defaultdict(lambda: collections.defaultdict(set))
    for source, target in read_includes(root, folders):
        source_folder, target_folder = source.split('/')[0], target.split('/')[0]
        if source_folder != target_folder:
            between[source_folder, target_folder].append(f'{source} -> {target}')
        elif module(source) != module(target):
            within[source_folder][module(source)].add(module(target))

    print('Folder includes (including -> included: include lines):')
    for (source, target), lines in sorted(between.items()):
        print(f'  {source:8} -> {target:8} {len(lines)}')
    mutual = sorted((a, b) for a, b in between if a < b and (b, a) in between)
    print('Folder pairs that include each other:', 'none' if not mutual else '')
    for a, b in mutual:
        print(f'  {a} <-> {b}')
        for line in sorted(between[a, b] + between[b, a]):
            print(f'    {line}')
    print('Module cycles within a folder:')
    for folder in folders:
        found = cycles(within[folder])
        print(f'  {folder}:', 'none' if not found else '')
        for cycle in found:
            print('    ' + ' -> '.join(cycle))


if __name__ == '__main__':
    main()
