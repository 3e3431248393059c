#!/usr/bin/env python3
"""The Debian package: `cpack -G DEB` in the native build makes it from a tree
where the win32 preset was built (here with that tree installed into a
scratch folder first, by ../cpack_from_install.cmake, which builds nothing:
the same package). lintian finds nothing a Debian maintainer would fix; the
fields, the description and the stripped tool are as Debian asks; installed
into a scratch root with `dpkg -x`, the tool runs from there, its man page
renders, mirelo.dll and its bridge stand in usr/share/mirelo byte for byte
as built with mirelo.exe beside them, and `bind --with-dll` copies them
from there, and `run` starts a copy of a host through that mirelo.exe under
Wine. The package holds the desktop entry that a file manager's "Open with"
offers for a Windows program, which desktop-file-validate passes and whose
Exec line, expanded as the desktop entry format says, runs a host; and the
bash completion that the build wrote.

usage: package_test.py NATIVE_BUILD_DIR WIN32_BIN_DIR
"""
import configparser
import filecmp
import glob
import os
import shlex
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "pe"))
import minipe  # noqa: E402

# lintian's tags that a package outside Debian's archive cannot act on: an
# initial upload to Debian closes its "intent to package" bug.
NOT_FOR_US = {"initial-upload-closes-no-bugs"}
DESKTOP_ENTRY = "usr/share/applications/mirelo.desktop"
COMPLETION = "usr/share/bash-completion/completions/mirelo"
# The types that Debian's shared-mime-info has given a Windows program, old and new.
WINDOWS_PROGRAMS = {"application/x-ms-dos-executable", "application/x-msdownload",
                    "application/vnd.microsoft.portable-executable"}


def lintian_problems(deb):
    p = subprocess.run(["lintian", deb], capture_output=True, text=True)
    problems = []
    for line in p.stdout.splitlines():
        kind, _, rest = line.partition(": ")
        tag = rest.split(": ", 1)[-1].split()[0] if rest else ""
        if kind in ("E", "W") and tag not in NOT_FOR_US:
            problems.append("lintian: " + line)
    if p.returncode not in (0, 1) or (p.returncode == 1 and not problems and "E:" in p.stdout):
        problems.append("lintian exited %d: %s" % (p.returncode, p.stderr.strip()))
    return problems


def desktop_entry(path):
    entry = configparser.ConfigParser(interpolation=None)
    entry.optionxform = str  # keys are case-sensitive
    entry.read(path, encoding="utf-8")
    return entry["Desktop Entry"]


def desktop_entry_problems(path):
    """desktop-file-validate's findings, and what "Open with" needs: the
    types of a Windows program, and no place in the menu."""
    p = subprocess.run(["desktop-file-validate", path], capture_output=True, text=True)
    problems = ["desktop-file-validate: " + l for l in (p.stdout + p.stderr).splitlines()]
    if p.returncode != 0 and not problems:
        problems.append("desktop-file-validate exited %d" % p.returncode)
    entry = desktop_entry(path)
    types = set(filter(None, entry.get("MimeType", "").split(";")))
    if types != WINDOWS_PROGRAMS or entry.get("NoDisplay") != "true":
        problems.append("the desktop entry's MimeType %r, NoDisplay %r" % (types, entry.get("NoDisplay")))
    return problems


def desktop_command(path, opened):
    """The Exec line of the entry at `path` for the file `opened`, as the
    desktop entry format expands it: %f the one file's path, %% a "%"."""
    words = shlex.split(desktop_entry(path)["Exec"])
    return [{"%f": opened, "%%": "%"}.get(w, w) for w in words]


def main():
    build, win32_bin = (os.path.abspath(a) for a in sys.argv[1:3])
    problems = []
    with tempfile.TemporaryDirectory() as d:
        # From an install of the tree into the scratch folder: cpack alone
        # would build the tree first, under the tests that run its tool.
        config = os.path.join(d, "CPackConfig.cmake")
        subprocess.run(["cmake", "-DBUILD=" + build, "-DSTAGE=" + os.path.join(d, "stage"), "-DCONFIG=" + config,
                        "-P", os.path.join(HERE, "..", "cpack_from_install.cmake")], check=True, capture_output=True)
        subprocess.run(["cpack", "--config", config, "-G", "DEB", "-B", d], cwd=d, check=True, capture_output=True)
        debs = glob.glob(os.path.join(d, "*.deb"))
        if len(debs) != 1:
            print("cpack made %d packages" % len(debs))
            return 1
        deb = debs[0]
        fields = subprocess.run(["dpkg-deb", "-f", deb, "Package", "Version", "Depends", "Maintainer"],
                                capture_output=True, text=True, check=True).stdout
        print(fields)
        if "Package: mirelo" not in fields or "libc6" not in fields or "Version: 0.1.0-1" not in fields:
            problems.append("package fields: %r" % fields)
        description = subprocess.run(["dpkg-deb", "-f", deb, "Description"], capture_output=True, text=True,
                                     check=True).stdout
        problems += ["description line of %d columns: %r" % (len(l), l) for l in description.splitlines() if len(l) > 80]
        problems += lintian_problems(deb)
        listed = subprocess.run(["dpkg-deb", "-c", deb], capture_output=True, text=True, check=True).stdout
        modes = {l.split()[-1]: l.split()[0] for l in listed.splitlines()}
        for path in (DESKTOP_ENTRY, COMPLETION):
            if modes.get("./" + path) != "-rw-r--r--":
                problems.append("the package holds no plain file %s: %s" % (path, modes.get("./" + path)))

        root = os.path.join(d, "root")
        subprocess.run(["dpkg", "-x", deb, root], check=True)
        tool = os.path.join(root, "usr", "bin", "mirelo")
        sections = subprocess.run(["readelf", "-S", "-W", tool], capture_output=True, text=True).stdout
        if ".symtab" in sections:
            problems.append("the installed tool is not stripped")
        out = subprocess.run([tool, "locale", "SNATIVELANGNAME"], capture_output=True, text=True)
        if out.returncode != 0 or "latviešu" not in out.stdout:
            problems.append("the installed tool printed %r" % (out.stdout + out.stderr))
        page = os.path.join(root, "usr", "share", "man", "man1", "mirelo.1.gz")
        shown = subprocess.run(["man", "-l", page], capture_output=True, text=True,
                               env=dict(os.environ, MANPAGER="cat", MANWIDTH="80")).stdout
        if "mirelo bind" not in shown:
            problems.append("the installed man page did not render")
        for name in ("copyright", "changelog.Debian.gz"):
            if not os.path.exists(os.path.join(root, "usr", "share", "doc", "mirelo", name)):
                problems.append("no usr/share/doc/mirelo/" + name)
        shared = os.path.join(root, "usr", "share", "mirelo")
        for dll in ("mirelo.dll", "mirelo-bridge.dll", "mirelo-reach.dll", "mirelo.exe"):
            path = os.path.join(shared, dll)
            if not os.path.exists(path) or not filecmp.cmp(path, os.path.join(win32_bin, dll), shallow=False):
                problems.append("usr/share/mirelo/%s is not the one the win32 build made" % dll)
        problems += desktop_entry_problems(os.path.join(root, DESKTOP_ENTRY))
        completion = os.path.join(root, COMPLETION)
        written = os.path.join(build, "cli", "completion", "mirelo")
        if not os.path.exists(completion) or not filecmp.cmp(completion, written, shallow=False):
            problems.append("%s is not the completion that the build wrote" % COMPLETION)
        # The installed tool finds them beside its bin/, for --with-dll.
        host, out_dir = os.path.join(d, "host.exe"), os.path.join(d, "out")
        os.makedirs(out_dir)
        with open(host, "wb") as f:
            f.write(minipe.build())
        env = {k: v for k, v in os.environ.items() if k != "MIRELO_DLL_DIR"}
        p = subprocess.run([tool, "bind", host, "-o", os.path.join(out_dir, "host.exe"), "--with-dll"],
                           capture_output=True, text=True, env=env)
        if p.returncode != 0 or sorted(os.listdir(out_dir)) != ["host.exe", "mirelo-bridge.dll", "mirelo.dll"]:
            problems.append("bind --with-dll from the package: %d %s %s" % (p.returncode, p.stderr.strip(),
                                                                           sorted(os.listdir(out_dir))))
        # The installed tool's run starts the mirelo.exe beside the DLLs
        # under Wine, in the win32 build's prefix (made by wine-run.sh).
        prefix = os.path.join(os.path.dirname(win32_bin), "wineprefix")
        wine_run = os.path.join(HERE, "..", "..", "scripts", "wine-run.sh")
        subprocess.run([wine_run, prefix, os.path.join(shared, "mirelo.exe"), "--version"], capture_output=True,
                       check=True, timeout=300)
        args_host = shutil.copy(os.path.join(win32_bin, "bind_args_host.exe"), d)  # run on a copy
        p = subprocess.run([tool, "run", args_host, "5", "a b"],
                           capture_output=True, stdin=subprocess.DEVNULL, timeout=120,
                           env=dict(env, WINEPREFIX=prefix, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml="))
        if p.returncode != 5 or b"lang 0426" not in p.stdout or b"arg 0061 0020 0062" not in p.stdout:
            problems.append("run from the package: %d %r %r" % (p.returncode, p.stdout, p.stderr))
        # "Open with": the entry's Exec line, its %f the host's path (a
        # blank in it), run as a file manager runs it, with the package's
        # bin/ on PATH. The host gets no argument of its own, so exits 0.
        hosts = os.path.join(d, "Windows programs")
        os.makedirs(hosts)
        opened = shutil.copy(args_host, hosts)
        p = subprocess.run(desktop_command(os.path.join(root, DESKTOP_ENTRY), opened), capture_output=True,
                           stdin=subprocess.DEVNULL, timeout=120,
                           env=dict(env, PATH=os.path.dirname(tool) + os.pathsep + env.get("PATH", ""),
                                    WINEPREFIX=prefix, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml="))
        if p.returncode != 0 or b"lang 0426" not in p.stdout or b"\narg" in p.stdout:
            problems.append("the desktop entry's command: %d %r %r" % (p.returncode, p.stdout, p.stderr))
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
