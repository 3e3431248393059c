#!/usr/bin/env python3
"""`mirelo.exe shortcut` and `mirelow.exe shortcut` under Wine: shell links
that start a program through mirelow.exe run. Each link is read back
through the shell's own interface (shell_link.exe, IShellLinkW) and
started as the shell starts it (ShellExecuteExW) and as its fields say
(CreateProcessW): the host answers as Latvian (0x0426) and gets its
arguments as they were given, blanks, quotes, backslashes, empty and
non-ASCII ones among them, from a folder with blanks and Latvian letters in
its name. A link given as the program gives its target, its arguments
first, its folder and icon; run of a link starts its target so. A link
that is there is kept without -f; bad input is one line, and nothing is
written.

usage: shortcut_links.py --tool EXE --launcher EXE --dll DLL --bridge DLL --reach DLL
                         --host EXE --args-host EXE --shell-link EXE EMULATOR...
"""
import argparse
import os
import shutil
import subprocess
import sys
import time
import unittest

from run_hosts import args_lines, scratch_copies, windows_path

A = None

# Arguments that a careless quoting splits, joins or loses.
HARD_ARGS = ["a b", 'say "hi"', "back\\slash\\", "tail\\ ", "", "ā Š", "tab\tx"]


def split_windows(line):
    """The words after a program's name, as CommandLineToArgvW splits them."""
    words, i, n = [], 0, len(line)
    while True:
        while i < n and line[i] in " \t":
            i += 1
        if i >= n:
            return words
        word, quoted = "", False
        while i < n and (quoted or line[i] not in " \t"):
            if line[i] == "\\":
                j = i
                while j < n and line[j] == "\\":
                    j += 1
                if j < n and line[j] == '"':
                    word += "\\" * ((j - i) // 2)
                    if (j - i) % 2:
                        word += '"'
                        j += 1
                else:
                    word += "\\" * (j - i)
                i = j
            elif line[i] == '"':
                if quoted and line[i + 1:i + 2] == '"':
                    word += '"'
                    i += 2
                else:
                    quoted = not quoted
                    i += 1
            else:
                word += line[i]
                i += 1
        words.append(word)


def own_lines(p):
    """Standard error without Wine's own notes (a link that Wine saves asks
    for the volume's label, which Wine's Z: drive has not)."""
    return [l for l in p.stderr.decode("utf-8", "replace").splitlines() if not l.startswith("wine: ")]


class ShortcutLinks(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        scratch_copies(cls, A, ())
        shutil.copy(A.launcher, cls.tools)
        cls.launcher = os.path.join(cls.tools, "mirelow.exe")
        cls.folder = os.path.join(cls.tmp.name, "Mana programma ā Š")
        os.makedirs(cls.folder)
        cls.host = os.path.join(cls.folder, "app.exe")
        cls.args_host = os.path.join(cls.folder, "args host.exe")
        shutil.copy(A.host, cls.host)
        shutil.copy(A.args_host, cls.args_host)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def wine(self, *args, env=None):
        if env is None:
            return subprocess.run([*A.emulator, *args], capture_output=True, stdin=subprocess.DEVNULL, timeout=120)
        full = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        full.update(WINEPREFIX=os.path.abspath(A.emulator[-1]), WINEDEBUG="-all", **env)
        return subprocess.run(["wine", *args], capture_output=True, stdin=subprocess.DEVNULL, timeout=120, env=full)

    def shortcut(self, *args, tool=None):
        return self.wine(tool or self.tool, "shortcut", *args)

    def read(self, link):
        """The link's fields, through IShellLinkW."""
        p = self.wine(A.shell_link, windows_path(link))
        self.assertEqual(p.returncode, 0, p.stdout)
        fields = {}
        for line in p.stdout.decode().splitlines():
            word, *units = line.split()
            fields[word] = int(units[0]) if word == "index" else "".join(chr(int(u, 16)) for u in units)
        return fields

    def written(self, p, link):
        self.assertEqual((p.returncode, own_lines(p)), (0, []), p.stderr)
        self.assertEqual(p.stdout.decode("utf-8").strip(), windows_path(link))
        return self.read(link)

    def refused(self, p, code, words):
        err = own_lines(p)
        self.assertEqual((p.returncode, len(err)), (code, 1), p.stderr)
        self.assertIn(words, err[0])
        self.assertTrue(err[0].startswith("mirelo shortcut: "), err)

    def host_output(self, out, start):
        """What the windowed host wrote to `out` when `start` started it:
        its language and its arguments."""
        if os.path.exists(out):
            os.remove(out)
        p = start()
        # The shell gives no handle of what a link starts: wait for the file.
        for _ in range(600):
            if os.path.exists(out):
                with open(out, encoding="ascii") as f:
                    if f.read().count("\n") >= 1 + len(HARD_ARGS):
                        break
            time.sleep(0.1)
        with open(out, encoding="ascii") as f:
            text = f.read()
        return p, text.splitlines()[0], args_lines(text.encode())

    def test_the_link_starts_the_program_through_run(self):
        out = os.path.join(self.tmp.name, "out.txt")
        trace = os.path.join(self.tmp.name, "trace.txt")
        link = os.path.join(self.tmp.name, "plain.lnk")
        options = ["--host-only", "--trace=" + windows_path(trace)]
        for tool in (self.tool, self.launcher):
            with self.subTest(tool=os.path.basename(tool)):
                p = self.shortcut("-f", "-o", windows_path(link), *options, self.host, windows_path(out), *HARD_ARGS,
                                  tool=tool)
                fields = self.written(p, link)
                self.assertEqual(fields["target"], windows_path(self.launcher))
                self.assertEqual(split_windows(fields["args"]),
                                 ["run", *options, windows_path(self.host), windows_path(out), *HARD_ARGS])
                self.assertEqual((fields["folder"], fields["icon"], fields["index"]),
                                 (windows_path(self.folder), windows_path(self.host), 0))
        # Started as its fields say, and as the shell starts a link.
        p, lang, args = self.host_output(out, lambda: self.wine(A.shell_link, "--run", windows_path(link)))
        self.assertEqual((p.returncode, lang, args), (0x26, "lang 0426", HARD_ARGS), p.stdout)
        self.assertTrue(os.path.getsize(trace) > 0)
        p, lang, args = self.host_output(out, lambda: self.wine(A.shell_link, "--start", windows_path(link)))
        self.assertEqual((p.returncode, lang, args), (0, "lang 0426", HARD_ARGS), p.stdout)
        # Moved to another folder, it starts the same: its paths are whole.
        moved = os.path.join(self.tmp.name, "moved here ā", "plain.lnk")
        os.makedirs(os.path.dirname(moved), exist_ok=True)
        os.replace(link, moved)
        p, lang, args = self.host_output(out, lambda: self.wine(A.shell_link, "--start", windows_path(moved)))
        self.assertEqual((p.returncode, lang, args), (0, "lang 0426", HARD_ARGS), p.stdout)

    def test_a_link_as_the_program(self):
        given = os.path.join(self.tmp.name, "given.lnk")
        elsewhere = os.path.join(self.tmp.name, "tools")
        p = self.wine(A.shell_link, "--make", windows_path(given), windows_path(self.args_host), '7 "x y" ā',
                      windows_path(elsewhere), windows_path(A.dll), "3")
        self.assertEqual(p.returncode, 0, p.stdout)
        link = os.path.join(self.tmp.name, "of a link.lnk")
        fields = self.written(self.shortcut("-o", windows_path(link), given, "z", ""), link)
        self.assertEqual(split_windows(fields["args"]), ["run", windows_path(self.args_host), "7", "x y", "ā", "z", ""])
        self.assertEqual((fields["folder"], fields["icon"], fields["index"]), (windows_path(elsewhere),
                                                                               windows_path(A.dll), 3))
        # run of the link: its target, its arguments first, in its folder.
        p = self.wine(self.tool, "run", windows_path(given), "z")
        lines = p.stdout.decode("latin-1").splitlines()
        self.assertEqual((p.returncode, lines[0]), (7, "lang 0426"), p.stderr)
        self.assertEqual(lines[1].lower(), "cwd " + windows_path(elsewhere).lower())
        self.assertEqual(args_lines(p.stdout), ["7", "x y", "ā", "z"])
        # A link through mirelo already is refused, by run and by shortcut.
        p = self.wine(self.tool, "run", windows_path(link))
        self.assertEqual(p.returncode, 1, p.stderr)
        self.assertIn("a shortcut through mirelo already", p.stderr.decode())
        self.refused(self.shortcut("-o", windows_path(link + "2.lnk"), link), 1, "a shortcut through mirelo already")

    def test_force_and_the_refusal(self):
        link = os.path.join(self.tmp.name, "kept.lnk")
        self.written(self.shortcut("-o", windows_path(link), self.host, "first"), link)
        with open(link, "rb") as f:
            before = f.read()
        self.refused(self.shortcut("-o", windows_path(link), self.host, "second"), 1, "is there already: -f replaces it")
        with open(link, "rb") as f:
            self.assertEqual(f.read(), before)
        for force in ("-f", "--force"):
            fields = self.written(self.shortcut(force, "-o", windows_path(link), self.host, force), link)
            self.assertEqual(split_windows(fields["args"])[-1], force)
        self.assertEqual(sorted(f for f in os.listdir(self.tmp.name) if f.startswith("kept")), ["kept.lnk"])

    def test_the_start_menu_and_the_name(self):
        # Wine's menu builder would copy a link of the Start menu to this
        # system's menus: it is left out.
        env = {"WINEDLLOVERRIDES": "mscoree,mshtml=,winemenubuilder.exe=d"}
        users = os.path.join(A.emulator[-1], "drive_c", "users")
        programs = [os.path.join(users, u, "AppData", "Roaming", "Microsoft", "Windows", "Start Menu", "Programs")
                    for u in os.listdir(users) if u != "Public"]
        for name in ("app (Latvian).lnk", "Latviešu ā.b.lnk", "CONSOLE COM10.lnk"):
            for folder in programs:
                if os.path.exists(os.path.join(folder, name)):
                    os.remove(os.path.join(folder, name))
        for args, name in ((["--start-menu"], "app (Latvian).lnk"),
                           (["--start-menu", "--name", "Latviešu: ā"], None),
                           (["--start-menu", "--name", "Latviešu ā.b"], "Latviešu ā.b.lnk"),
                           # beside the names of devices, and not one
                           (["--start-menu", "--name", "CONSOLE COM10"], "CONSOLE COM10.lnk")):
            with self.subTest(args=args):
                p = self.wine(self.tool, "shortcut", *args, self.host, env=env)
                if name is None:
                    self.refused(p, 1, "cannot hold ':'")
                    continue
                self.assertEqual(p.returncode, 0, p.stderr)
                path = p.stdout.decode("utf-8").strip()
                self.assertTrue(path.endswith("\\Start Menu\\Programs\\" + name), path)
                p = self.wine(self.tool, "shortcut", *args, self.host, env=env)
                self.refused(p, 1, "is there already")
                self.assertTrue(any(os.path.exists(os.path.join(f, name)) for f in programs), programs)

    def test_bad_input_writes_nothing(self):
        link = windows_path(os.path.join(self.tmp.name, "never.lnk"))
        for args, code, words in (
            ([], 2, "takes a PROGRAM"),
            (["-o", link], 2, "takes a PROGRAM"),
            (["--desktop", "--start-menu", self.host], 2, "takes one of --desktop"),
            (["--desktop", "-o", link, self.host], 2, "takes one of --desktop"),
            (["-o", "-", self.host], 2, "not standard output"),
            (["-o", link[:-len(".lnk")] + ".desktop", self.host], 2, "a PATH that ends in .lnk"),
            (["-o", link[:-len(".lnk")], self.host], 2, "a PATH that ends in .lnk"),
            (["--no-such", self.host], 2, "unknown option '--no-such'"),
            (["-o", link, os.path.join(self.folder, "missing.exe")], 1, "no such file"),
            (["-o", link, self.folder], 1, "a folder, not a program"),
            (["-o", link, "--name", "", self.host], 1, "cannot be ''"),
            (["-o", link, "--name", "a\\b", self.host], 1, "cannot hold '\\'"),
            (["-o", link, "--name", "a/b", self.host], 1, "cannot hold '/'"),
            (["-o", link, "--name", "con", self.host], 1, "Windows keeps CON for a device"),
            (["-o", link, "--name", "Com7.txt", self.host], 1, "Windows keeps COM7 for a device"),
            (["-o", link, "--name", "LPT1", self.host], 1, "Windows keeps LPT1 for a device"),
            (["-o", link, "--name", "app.", self.host], 1, "cannot end in a dot or a blank"),
            (["-o", link, "--name", "app ", self.host], 1, "cannot end in a dot or a blank"),
            (["-o", windows_path(os.path.join(self.tmp.name, "no folder", "x.lnk")), self.host], 1, "cannot write"),
        ):
            with self.subTest(args=args):
                before = sorted(os.listdir(self.tmp.name))
                self.refused(self.shortcut(*args), code, words)
                self.assertEqual(sorted(os.listdir(self.tmp.name)), before)
        # mirelow.exe tells its failure the same way (and in a box).
        p = self.shortcut("-o", link, os.path.join(self.folder, "missing.exe"), tool=self.launcher)
        self.refused(p, 1, "no such file")


if __name__ == "__main__":
    ap = argparse.ArgumentParser()
    for opt in ("--tool", "--launcher", "--dll", "--bridge", "--reach", "--host", "--args-host", "--shell-link"):
        ap.add_argument(opt, required=True)
    ap.add_argument("emulator", nargs="+")
    A = ap.parse_args()
    A.exe = A.tool
    unittest.main(argv=sys.argv[:1], verbosity=2)
