#!/usr/bin/env python3
"""The ANSI code page of the processes that `mirelo.exe run` starts and
reaches, under Wine. ansi_host.c's answers (GetACP, GetOEMCP, the bytes of
its arguments, the name of a file it makes of them, the texts of its
windows and of a dialog from its resource, the system's own
MultiByteToWideChar of every byte from 0x80) are held to Python's codecs
for the system's code page, 1252, or for Latvian's, 1257.

Started plainly, ansi_host gives 1252's answers and ansi_host_lv, whose
manifest sets code page 1257, gives 1257's: the proof that the answers
held to are a Latvian process's. Through run, ansi_host, its children and
grandchildren, and ansi_host_manifest, whose own manifest asks for the
common controls 6, give 1257's (and the common controls 6 still load),
with --host-only too; run --keep-code-page leaves the system's. Bound by
bind and started plainly, both hosts give what run gives, and unbind
gives their files back.

The windows need a display: the test starts an Xvfb of its own, on a free
display number that Xvfb picks itself, for the Wine processes of a prefix
of its own (its desktop is on that display), and ends both when it is
done. The console lines are also held without a display, with
--no-window, in the emulator's prefix. Every Wine process runs in the
C.UTF-8 locale, which Wine takes as English: code page 1252.

usage: code_page_hosts.py --exe MIRELO.EXE --dll DLL --bridge DLL --reach DLL
                          --child EXE --hosts ANSI_HOST ANSI_HOST_MANIFEST
                          ANSI_HOST_LV --display-prefix DIR -- EMULATOR...
"""
import argparse
import os
import select
import shutil
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "oracle"))
from gen_oracle import LOCALE_VALUES  # noqa: E402
from run_hosts import scratch_copies, windows_path  # noqa: E402

A = None  # the parsed arguments

# Latvian's code pages, from the locale's published values; the system's,
# Wine's in an English locale.
LATVIAN = int(next(text for item, _, text in LOCALE_VALUES if item == 0x1004))
OEM = {LATVIAN: int(next(text for item, _, text in LOCALE_VALUES if item == 0x000B)), 1252: 437}
SYSTEM = 1252
# The names given on the command line: one that only 1257 has, one that
# both code pages have at other bytes. A case takes those that its code
# page has.
NAMES = ["Rēzekne.txt", "Šiauliai.txt"]
# The bytes that the host sets as each window's text: "Ābols" in 1257.
APPLE = b"\xC2bols"
WINDOW_LINES = ["window", "static", "edit", "dialog.edit", "dialog.static"]
# The common controls 6 of a process whose manifest asks for them: Wine's
# side-by-side copy (whose DllGetVersion answers what the system's does).
SIDE_BY_SIDE = "\\winsxs\\x86_microsoft.windows.common-controls_6595b64144ccf1df_6.0."


def units(text):
    return " ".join("%04x" % ord(c) for c in text)


def has(name, cp):
    try:
        name.encode("cp%d" % cp)
        return True
    except UnicodeEncodeError:
        return False


def expected(cp, names, bound, windows=True):
    """The host's lines in code page `cp`, through mirelo's GetACP where
    `bound`: {key: text}, the arguments' and files' lines as lists, and
    "mb" {byte: units} for each byte that the code page defines."""
    codec = "cp%d" % cp
    want = {"acp": "%d %d" % (LATVIAN if bound else cp, cp), "oemcp": str(OEM[cp]),
            "arg": [n.encode(codec).hex(" ") for n in names], "mb": {}}
    want["file"] = want["arg"]
    for b in range(0x80, 0x100):
        try:
            want["mb"][b] = units(bytes([b]).decode(codec))
        except UnicodeDecodeError:
            pass
    for key in WINDOW_LINES if windows else []:
        want[key] = units(APPLE.decode(codec))
    return want


def parse(text):
    got = {"arg": [], "file": [], "mb": {}}
    for line in text.splitlines():
        key, _, rest = line.partition(" ")
        if key in ("arg", "file"):
            got[key].append(rest)
        elif key == "mb":
            byte, _, answer = rest.partition(" ")
            got["mb"][int(byte, 16)] = answer
        else:
            got[key] = rest
    return got


def start_display():
    """An Xvfb on a display number that it picks itself, once it says it
    is ready: (process, ":N")."""
    read, write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-nolisten", "tcp", "-screen", "0", "800x600x24"],
                            pass_fds=(write,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE)
    os.close(write)
    ready, _, _ = select.select([read], [], [], 60)
    number = os.read(read, 32).decode().strip() if ready else ""
    os.close(read)
    if not number.isdigit():
        xvfb.kill()
        raise RuntimeError("Xvfb gave no display: " + xvfb.communicate(timeout=30)[1].decode(errors="replace"))
    return xvfb, ":" + number


def end_prefix(prefix, env):
    """Ends every process of the Wine prefix."""
    subprocess.run(["wineserver", "-k"], env=dict(env, WINEPREFIX=os.path.abspath(prefix)),
                   stdin=subprocess.DEVNULL, capture_output=True, timeout=60)


def stop_display(xvfb, prefix, env):
    """The prefix's processes first (a desktop on the display among
    them), then the display that start_display gave."""
    end_prefix(prefix, env)
    xvfb.terminate()
    try:
        xvfb.wait(timeout=30)
    except subprocess.TimeoutExpired:
        xvfb.kill()
        xvfb.wait(timeout=30)


class CodePageHosts(unittest.TestCase):
    maxDiff = None

    @classmethod
    def setUpClass(cls):
        scratch_copies(cls, A, (A.child, *A.hosts))
        cls.cases = 0
        cls.env = dict(os.environ, LC_ALL="C.UTF-8")
        cls.env.pop("DISPLAY", None)
        cls.xvfb, display = start_display()
        cls.display_env = dict(cls.env, WINE_RUN_DISPLAY=display)
        cls.emulator = [*A.emulator[:-1], A.display_prefix]
        # A prefix made by a program with windows was seen to give no
        # program of its first server a window: the first one runs once,
        # its answers unread, and that server is ended.
        warm = os.path.join(cls.tmp.name, "warm")
        os.makedirs(warm)
        subprocess.run([*cls.emulator, os.path.join(cls.hosts, os.path.basename(A.hosts[0])), "--out",
                        windows_path(os.path.join(warm, "out.txt")), windows_path(warm), "warm.txt"],
                       capture_output=True, cwd=cls.hosts, env=cls.display_env, stdin=subprocess.DEVNULL, timeout=180)
        end_prefix(A.display_prefix, cls.env)

    @classmethod
    def tearDownClass(cls):
        stop_display(cls.xvfb, A.display_prefix, cls.env)
        cls.tmp.cleanup()

    def host(self, index):
        return os.path.join(self.hosts, os.path.basename(A.hosts[index]))

    def answers(self, host, names, run=None, chain=(), windows=True):
        """The host's lines and the files it made: started plainly
        (run=None) or through `run` with those options, by the children of
        `chain` (reach_child's modes, each starting the next) where there
        are any; without its windows, in the emulator's prefix and with no
        display, where not `windows`."""
        self.__class__.cases += 1
        case = os.path.join(self.tmp.name, "case%d" % self.cases)
        folder, out = os.path.join(case, "files"), os.path.join(case, "out.txt")
        os.makedirs(folder)
        line = [*([] if windows else ["--no-window"]), "--out", windows_path(out), windows_path(folder), *names]
        if run is None:
            line = [host, *line]
        else:
            child = windows_path(os.path.join(self.hosts, os.path.basename(A.child)))
            line = [self.tool, "run", *run, *(w for mode in chain for w in (child, mode)), windows_path(host), *line]
        emulator, env = (self.emulator, self.display_env) if windows else (A.emulator, self.env)
        for attempt in (1, 2):
            p = subprocess.run([*emulator, *line], capture_output=True, cwd=self.hosts, env=env,
                               stdin=subprocess.DEVNULL, timeout=180)
            self.assertEqual(p.returncode, 0, p.stderr)
            with open(out, encoding="ascii") as f:
                got = parse(f.read())
            # A window that the prefix's server could not make at all (no
            # desktop yet) says nothing of the code page: once more, with a
            # new server. A wrong text is never tried again.
            if not windows or not got.get("window", "").startswith("error") or attempt == 2:
                break
            end_prefix(A.display_prefix, self.env)
        self.assertIn("done", got)
        return got, sorted(os.listdir(folder))

    def held(self, got, files, want, names, comctl32_6=False):
        self.assertEqual({k: got.get(k) for k in want if k != "mb"}, {k: v for k, v in want.items() if k != "mb"})
        self.assertEqual({b: got["mb"].get(b) for b in want["mb"]}, want["mb"])
        self.assertEqual(files, sorted(names))
        where = got["comctl32.file"].lower()
        if comctl32_6:
            self.assertIn(SIDE_BY_SIDE, where)
        else:
            self.assertTrue(where.endswith("\\system32\\comctl32.dll"), where)

    def case(self, index, cp, run=None, chain=(), comctl32_6=False):
        names = [n for n in NAMES if has(n, cp)]
        got, files = self.answers(self.host(index), names, run, chain)
        self.held(got, files, expected(cp, names, run is not None), names, comctl32_6)

    def test_started_plainly(self):
        self.assertEqual(APPLE.decode("cp1257"), "Ābols")
        for index, cp, comctl32_6 in ((0, SYSTEM, False), (1, SYSTEM, True), (2, LATVIAN, False)):
            with self.subTest(host=os.path.basename(A.hosts[index])):
                self.case(index, cp, comctl32_6=comctl32_6)

    def test_console_lines_without_a_display(self):
        # In the emulator's prefix, with no display: every byte from 0x80
        # that 1257 (or 1252) defines, converted by the system as Python's
        # codecs decode it.
        for index, cp in ((0, SYSTEM), (2, LATVIAN)):
            with self.subTest(host=os.path.basename(A.hosts[index])):
                names = [n for n in NAMES if has(n, cp)]
                got, files = self.answers(self.host(index), names, windows=False)
                self.held(got, files, expected(cp, names, False, windows=False), names)
                self.assertEqual([k for k in WINDOW_LINES if k in got], [])

    def test_through_run(self):
        self.case(0, LATVIAN, run=[])

    def test_through_run_keep_code_page(self):
        self.case(0, SYSTEM, run=["--keep-code-page"])

    def test_a_host_with_a_manifest_of_its_own_through_run(self):
        self.case(1, LATVIAN, run=[], comctl32_6=True)

    def test_host_only_keeps_the_code_page(self):
        # --host-only leaves the reach out, not the code page: the host's
        # own process gets it.
        self.case(0, LATVIAN, run=["--host-only"])

    def test_a_bound_file_started_plainly(self):
        # Bound by mirelo.exe beside mirelo's DLLs and started by itself:
        # the answers that run gives, its own manifest's common controls
        # still loaded; unbind gives the file back byte for byte.
        for f in (A.dll, A.bridge):
            shutil.copy(f, self.hosts)
        for index, comctl32_6 in ((0, False), (1, True)):
            with self.subTest(host=os.path.basename(A.hosts[index])):
                host, bound = self.host(index), os.path.join(self.hosts, "bound%d.exe" % index)
                p = subprocess.run([*A.emulator, self.tool, "bind", windows_path(host), "-o", windows_path(bound)],
                                   capture_output=True, env=self.env, stdin=subprocess.DEVNULL, timeout=120)
                self.assertEqual(p.returncode, 0, p.stderr)
                self.assertIn(b"code page 1257", p.stdout)
                names = [n for n in NAMES if has(n, LATVIAN)]
                got, files = self.answers(bound, names)
                self.held(got, files, expected(LATVIAN, names, True), names, comctl32_6)
                p = subprocess.run([*A.emulator, self.tool, "unbind", windows_path(bound), "-o", windows_path(bound)],
                                   capture_output=True, env=self.env, stdin=subprocess.DEVNULL, timeout=120)
                self.assertEqual(p.returncode, 0, p.stderr)
                with open(bound, "rb") as b, open(host, "rb") as h:
                    self.assertEqual(b.read(), h.read())

    def test_children_and_grandchildren_through_run(self):
        for chain in (("A",), ("shell",), ("A", "shell")):
            with self.subTest(chain=chain):
                self.case(0, LATVIAN, run=[], chain=chain)


if __name__ == "__main__":
    ap = argparse.ArgumentParser()
    for opt in ("--exe", "--dll", "--bridge", "--reach", "--child", "--display-prefix"):
        ap.add_argument(opt, required=True)
    ap.add_argument("--hosts", nargs=3, required=True)
    ap.add_argument("emulator", nargs="+")
    A, rest = ap.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)
