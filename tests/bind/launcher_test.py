#!/usr/bin/env python3
"""mirelow.exe, the launcher without a console, under Wine: a file of the
GUI subsystem that runs `run` alone. A windowed host started through it
gets mirelo's answers (started directly, Wine's), its arguments as they
were given, and its exit code comes back. A failure (a missing host, bad
usage) exits as mirelo.exe run does, with its line on standard error
when the launcher has one, and asks Wine for a message box; without a
display Wine closes the box at once, so what the box shows is not seen
here.

usage: launcher_test.py --launcher EXE --dll DLL --bridge DLL --reach DLL --host EXE EMULATOR...
"""
import argparse
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

A = None


def windows_path(path):
    """A Linux path as Wine's Z: drive names it."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def hex_args(text):
    return ["".join(chr(int(u, 16)) for u in l.split()[1:]) for l in text.splitlines() if l.split()[0] == "arg"]


class Launcher(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.tools = os.path.join(cls.tmp.name, "tools")
        cls.hosts = os.path.join(cls.tmp.name, "windowed hosts")
        for d in (cls.tools, cls.hosts):
            os.makedirs(d)
        for f in (A.launcher, A.dll, A.bridge, A.reach):
            shutil.copy(f, cls.tools)
        cls.launcher = os.path.join(cls.tools, os.path.basename(A.launcher))
        cls.host = os.path.join(cls.hosts, "app.exe")
        shutil.copy(A.host, cls.host)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def start(self, *args, box_trace=False):
        """The emulator's run, or with `box_trace` Wine's own in the same
        prefix, tracing the dialogs that a message box is made of."""
        if not box_trace:
            return subprocess.run([*A.emulator, *args], capture_output=True, stdin=subprocess.DEVNULL, timeout=120)
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env.update(WINEPREFIX=os.path.abspath(A.emulator[-1]), WINEDEBUG="-all,+dialog",
                   WINEDLLOVERRIDES="mscoree,mshtml=")
        return subprocess.run(["wine", *args], capture_output=True, stdin=subprocess.DEVNULL, timeout=120, env=env)

    def boxes(self, p):
        """How many message boxes the run asked Wine for, and the lines of
        standard error that are not Wine's trace."""
        lines = p.stderr.decode().splitlines()
        return (sum("Using message box font" in l for l in lines),
                [l for l in lines if ":trace:" not in l])

    def test_a_gui_subsystem_file(self):
        with open(A.launcher, "rb") as f:
            data = f.read()
        nt = struct.unpack_from("<I", data, 0x3C)[0]
        magic, subsystem = struct.unpack_from("<H", data, nt + 24)[0], struct.unpack_from("<H", data, nt + 24 + 68)[0]
        self.assertEqual((magic, subsystem), (0x10B, 2))  # PE32, IMAGE_SUBSYSTEM_WINDOWS_GUI

    def test_a_windowed_host_gets_the_answers_and_its_exit_code(self):
        args = ["a b", 'say "hi"', "back\\slash\\", "", "ā Š"]
        # Through the launcher with the command named, as shortcuts and the
        # installer's verbs start it, and as before without; then plainly.
        for before, code, lang in (([self.launcher, "run"], 0x26, "0426"), ([self.launcher], 0x26, "0426"),
                                   ([], 0x09, "0409")):
            with self.subTest(before=before[1:] if before else "plainly"):
                out = os.path.join(self.tmp.name, "out %d.txt" % len(before))
                p = self.start(*before, self.host, windows_path(out), *args)
                self.assertEqual((p.returncode, p.stdout, p.stderr), (code, b"", b""))
                with open(out, encoding="ascii") as f:
                    text = f.read()
                self.assertIn("lang %s\n" % lang, text)
                self.assertEqual(hex_args(text), args)

    def test_failures(self):
        for args, code, words in (
            ([os.path.join(self.hosts, "missing.exe")], 1, "missing.exe: cannot open it"),
            ([], 2, "takes a HOST program"),
            (["run"], 2, "takes a HOST program"),
            (["run", "--no-such-option", "x.exe"], 2, "unknown option '--no-such-option'"),
            (["--only", "NoSuchName", "x.exe"], 2, "NoSuchName"),
            ([A.dll], 1, "a DLL, not a program"),
        ):
            with self.subTest(args=args):
                p = self.start(self.launcher, *args)
                err = p.stderr.decode()
                self.assertEqual((p.returncode, len(err.splitlines())), (code, 1), err)
                self.assertIn(words, err)
                self.assertTrue(err.startswith("mirelo run: "), err)
                p = self.start(self.launcher, *args, box_trace=True)
                boxes, lines = self.boxes(p)
                self.assertEqual((p.returncode, boxes, len(lines)), (code, 1, 1), p.stderr)
        # A host that runs, whatever its exit code, gets no box.
        out = os.path.join(self.tmp.name, "boxless.txt")
        p = self.start(self.launcher, self.host, windows_path(out), box_trace=True)
        self.assertEqual((p.returncode, self.boxes(p)), (0x26, (0, [])), p.stderr)


if __name__ == "__main__":
    ap = argparse.ArgumentParser()
    for opt in ("--launcher", "--dll", "--bridge", "--reach", "--host"):
        ap.add_argument(opt, required=True)
    ap.add_argument("emulator", nargs="+")
    A = ap.parse_args()
    unittest.main(argv=sys.argv[:1], verbosity=1)
