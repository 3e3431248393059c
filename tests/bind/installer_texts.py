#!/usr/bin/env python3
"""A real ANSI windowed program under Wine, one that no one here wrote: the
NSIS installer that Debian's makensis builds from latvian_installer.nsi,
whose texts are code page 1257 bytes and which sets them in its windows
with the system's A functions. window_texts.exe, started after it in the
same prefix and on the same display, waits for its window, reads back the
texts of its windows in UTF-16 and closes it.

Started plainly, its caption, branding line and directory page hold the
script's bytes as Python's cp1252 decodes them (Wine's code page in an
English locale); through `mirelo.exe run`, as cp1257 decodes them; run
--keep-code-page leaves the system's.

Like code_page_hosts.py, the test starts an Xvfb of its own and runs the
Wine processes in a prefix of its own, in the C.UTF-8 locale. With
MIRELO_INSTALLER_SHOT=FILE.png in the environment, the case through run
also takes a screenshot of the display while the installer stands
(imagemagick's `import`), e.g.

    MIRELO_INSTALLER_SHOT=/tmp/installer.png ctest -R installer_texts

usage: installer_texts.py --exe MIRELO.EXE --dll DLL --bridge DLL --reach DLL
                          --installer EXE --reader EXE --script NSI
                          --display-prefix DIR -- EMULATOR...
"""
import argparse
import os
import re
import select
import subprocess
import sys
import unittest

from code_page_hosts import end_prefix, start_display, stop_display
from run_hosts import scratch_copies, windows_path

A = None  # the parsed arguments

# The lines of the script whose quoted texts stand in the installer's
# windows without any input: its caption, the branding line and the
# directory page's text and folder box.
STANDING = (b"Caption", b"BrandingText", b"DirText")


def script_texts(path):
    """The bytes of each quoted text on the script's STANDING lines."""
    with open(path, "rb") as f:
        data = f.read()
    found = []
    for line in data.splitlines():
        word, _, rest = line.partition(b" ")
        if word in STANDING:
            found += re.findall(rb'"([^"]*)"', rest)
    return found


def parse(out):
    """window_texts's lines: the texts of the windows and its "closed" line."""
    texts, closed = [], None
    for line in out.decode("ascii").splitlines():
        words = line.split()
        if words[0] in ("top", "child"):
            texts.append("".join(chr(int(u, 16)) for u in words[3:]))
        elif words[0] == "closed":
            closed = words[1:]
    return texts, closed


class InstallerTexts(unittest.TestCase):
    maxDiff = None

    @classmethod
    def setUpClass(cls):
        scratch_copies(cls, A, (A.installer, A.reader))
        cls.texts = script_texts(A.script)
        cls.env = dict(os.environ, LC_ALL="C.UTF-8")
        cls.env.pop("DISPLAY", None)
        cls.xvfb, cls.display = start_display()
        cls.display_env = dict(cls.env, WINE_RUN_DISPLAY=cls.display)
        cls.emulator = [*A.emulator[:-1], A.display_prefix]
        # A prefix made by a program with windows was seen to give no
        # program of its first server a window: the installer runs once,
        # closed by the reader, its texts unread, and that server is ended.
        name = os.path.basename(A.installer)
        installer = subprocess.Popen([*cls.emulator, name], cwd=cls.hosts, env=cls.display_env,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            subprocess.run([*cls.emulator, os.path.basename(A.reader), name], cwd=cls.hosts, env=cls.display_env,
                           input=b"\n", capture_output=True, timeout=180)
            installer.wait(timeout=60)
        except subprocess.TimeoutExpired:
            installer.kill()
            installer.wait(timeout=30)
        end_prefix(A.display_prefix, cls.env)

    @classmethod
    def tearDownClass(cls):
        stop_display(cls.xvfb, A.display_prefix, cls.env)
        cls.tmp.cleanup()

    def windows(self, run=None, shot=None):
        """The texts of the installer's windows, started plainly (run=None)
        or through run with those options; a screenshot to `shot` while
        they stand, where given."""
        name = os.path.basename(A.installer)
        line = [name] if run is None else [self.tool, "run", *run, windows_path(os.path.join(self.hosts, name))]
        installer = subprocess.Popen([*self.emulator, *line], cwd=self.hosts, env=self.display_env,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        reader = None
        try:
            reader = subprocess.Popen([*self.emulator, os.path.basename(A.reader), name, *(["--hold"] if shot else [])],
                                      cwd=self.hosts, env=self.display_env, stdin=subprocess.PIPE,
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            early = b""
            while shot and b"ready" not in early.split():
                ready, _, _ = select.select([reader.stdout], [], [], 120)
                more = os.read(reader.stdout.fileno(), 65536) if ready else b""
                self.assertTrue(more, early)
                early += more
            if shot:
                subprocess.run(["import", "-display", self.display, "-window", "root", shot], check=True,
                               stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
            out, err = reader.communicate(b"\n", timeout=180)
            self.assertEqual(reader.returncode, 0, early + out + err)
            # Closed by its own WM_CLOSE: NSIS's exit code of a cancel,
            # which run gives back as its own.
            self.assertEqual(installer.wait(timeout=60), 1, installer.stderr.read())
        finally:
            # Whatever still runs where a case failed: the prefix's
            # processes too (an installer that run started is not its
            # child), so that the next case finds no window of this one.
            left = [p for p in (reader, installer) if p and p.poll() is None]
            for p in left:
                p.kill()
                p.communicate(timeout=30)
            if left:
                end_prefix(A.display_prefix, self.env)
            installer.stderr.close()
        texts, closed = parse(early + out)
        self.assertEqual(closed, ["message", "1"], texts)
        return texts

    def held(self, texts, cp):
        want = [t.decode("cp%d" % cp) for t in self.texts]
        self.assertEqual([w for w in want if not any(w in t for t in texts)], [], texts)

    def test_started_plainly(self):
        # The oracle itself: texts that only code page 1257 reads as Latvian.
        self.assertEqual(len(self.texts), 4)
        self.assertEqual(self.texts[0].decode("cp1257"), "Laipni lūdzam: ĀČĒĢĪĶĻŅŠŪŽ")
        for t in self.texts:
            self.assertNotEqual(t.decode("cp1252"), t.decode("cp1257"))
        self.held(self.windows(), 1252)

    def test_through_run(self):
        self.held(self.windows(run=[], shot=os.environ.get("MIRELO_INSTALLER_SHOT")), 1257)

    def test_through_run_keep_code_page(self):
        self.held(self.windows(run=["--keep-code-page"]), 1252)


if __name__ == "__main__":
    ap = argparse.ArgumentParser()
    for opt in ("--exe", "--dll", "--bridge", "--reach", "--installer", "--reader", "--script", "--display-prefix"):
        ap.add_argument(opt, required=True)
    ap.add_argument("emulator", nargs="+")
    A, rest = ap.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)
