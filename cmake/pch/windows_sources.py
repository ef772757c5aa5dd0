#!/usr/bin/env python3
"""Prints, one a line, the C++ files under ROOT that include a Windows API
header, directly or through the project's own headers. The Windows builds
precompile <windows.h> for these files only: forced on a platform-neutral
file, its macros (near, far, small, ...) would rename that file's names.

    windows_sources.py ROOT
"""

import os
import re
import sys

# Headers that are not the Windows API: the C and POSIX headers and the
# libraries built from source.
NOT_WINDOWS = re.compile(
    r"^(gtest/|gmock/|minizip/|sys/|zlib\.h|zconf\.h|png\.h|jpeglib\.h|jerror\.h|unistd\.h|fcntl\.h|time\.h|"
    r"stdlib\.h|stdio\.h|string\.h|stdint\.h|emmintrin\.h|cpuid\.h|guiddef\.h)")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)
SKIP_DIRS = {"build", ".git", "node_modules"}


def main():
    root = os.path.abspath(sys.argv[1])
    files = []
    by_name = {}
    for folder, dirs, names in os.walk(root):
        dirs[:] = [d for d in dirs if d not in SKIP_DIRS and not d.startswith("build")]
        for name in names:
            if name.endswith((".h", ".hpp", ".cpp", ".inl")):
                path = os.path.join(folder, name)
                files.append(path)
                by_name.setdefault(name, []).append(path)

    includes = {}
    for path in files:
        try:
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
        except OSError:
            continue
        system, local = False, []
        for kind, name in INCLUDE.findall(text):
            if kind == "<" and name.endswith(".h") and not NOT_WINDOWS.match(name):
                system = True
            elif kind == '"':
                local.append(name)
        resolved = []
        for name in local:
            for candidate in (os.path.join(os.path.dirname(path), name), os.path.join(root, name)):
                if os.path.isfile(candidate):
                    resolved.append(os.path.normpath(candidate))
                    break
            else:
                same = by_name.get(os.path.basename(name), [])
                if len(same) == 1:
                    resolved.append(same[0])
        includes[path] = (system, resolved)

    memo = {}

    def uses_windows(path, stack=()):
        if path in memo:
            return memo[path]
        if path in stack or path not in includes:
            return False
        system, resolved = includes[path]
        result = system or any(uses_windows(p, stack + (path,)) for p in resolved)
        memo[path] = result
        return result

    for path in sorted(files):
        if path.endswith(".cpp") and uses_windows(path):
            print(path)


if __name__ == "__main__":
    main()
