#!/usr/bin/env python3
"""The build's outputs stand as the tests found them. A test runs the tool
on a copy of a host in a scratch folder, never on a file that the build
made, and builds nothing. `record`, the first test, notes each file under
the folders: its size, modification time and SHA-256, or a link's target.
`compare`, the last, names each file added, removed or changed since, and
fails if there is one.

usage: outputs.py record|compare RECORD FOLDER...
"""
import hashlib
import json
import os
import sys


def digest(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


def survey(folders, hashed=True):
    """{path: [size, mtime in ns, SHA-256 or "-> target"]} of every file
    under the folders; without `hashed`, the third is None for a file."""
    files = {}
    for top in folders:
        for root, _, names in os.walk(top):
            for name in names:
                path = os.path.join(root, name)
                st = os.lstat(path)
                if os.path.islink(path):
                    what = "-> " + os.readlink(path)
                else:
                    what = digest(path) if hashed else None
                files[path] = [st.st_size, st.st_mtime_ns, what]
    return files


def changes(before, folders):
    """One line for each file added, removed or changed."""
    now = survey(folders, hashed=False)
    lines = []
    for path in sorted(set(before) | set(now)):
        if path not in now:
            lines.append("%s: removed" % path)
        elif path not in before:
            lines.append("%s: added" % path)
        else:
            (size, mtime, what), (size_now, mtime_now, what_now) = before[path], now[path]
            why = []
            if size != size_now:
                why.append("size %d -> %d" % (size, size_now))
            if mtime != mtime_now:
                why.append("modification time %+.3f s" % ((mtime_now - mtime) / 1e9))
            # Hashed again only where the size and the time were kept.
            if not why and what != (what_now or digest(path)):
                why.append("its bytes, with its size and time kept")
            if why:
                lines.append("%s: changed (%s)" % (path, ", ".join(why)))
    return lines


def main():
    mode, record, folders = sys.argv[1], sys.argv[2], [os.path.abspath(f) for f in sys.argv[3:]]
    if mode == "record":
        files = survey(folders)
        with open(record, "w") as f:
            json.dump(files, f)
        print("%d files recorded under %s" % (len(files), ", ".join(folders)))
        return 0
    with open(record) as f:
        before = json.load(f)
    lines = changes(before, folders)
    for l in lines:
        print(l)
    if lines:
        print("%d file%s of the build's outputs changed while the tests ran: a test wrote there, or built"
              % (len(lines), "" if len(lines) == 1 else "s"))
        return 1
    print("%d files under %s as the tests found them" % (len(before), ", ".join(folders)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
