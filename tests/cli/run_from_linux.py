#!/usr/bin/env python3
"""`mirelo run` of the native tool: it starts `wine mirelo.exe run` from the
installed layout (`cmake --install` of the native build: bin/mirelo, and
share/mirelo with mirelo.exe and the DLLs). The host gets mirelo's answers,
its arguments as they were given (blanks, quotes, backslashes, non-ASCII,
empty ones), the environment with WINEPREFIX, and its exit code comes back.
With no wine on PATH, or no mirelo.exe where the DLLs are looked for, the
tool says so in one line, exit 1. The command of a desktop entry that
`mirelo shortcut` writes runs the host so too, and so does a program
manager's command with its own Wine in it.

usage: run_from_linux.py NATIVE_BUILD_DIR ARGS_HOST -- WINE_RUN_SH PREFIX
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

from shortcut_entry import read_entry, split_exec

A = None  # (native build, the arguments host, wine-run.sh, the Wine prefix)


def args_lines(out):
    """The arguments that the arguments host printed, decoded."""
    return ["".join(chr(int(u, 16)) for u in l.split()[1:])
            for l in out.decode("latin-1").splitlines() if l == "arg" or l.startswith("arg ")]


class RunFromLinux(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.root = os.path.join(cls.tmp.name, "root")
        subprocess.run(["cmake", "--install", A.build, "--prefix", cls.root], check=True, capture_output=True)
        cls.tool = os.path.join(cls.root, "bin", "mirelo")
        for f in ("mirelo.exe", "mirelo.dll", "mirelo-bridge.dll", "mirelo-reach.dll"):
            assert os.path.exists(os.path.join(cls.root, "share", "mirelo", f)), f
        cls.host = os.path.join(cls.tmp.name, "hosts", "args host.exe")  # a blank in its path
        os.makedirs(os.path.dirname(cls.host))
        shutil.copy(A.args_host, cls.host)
        # The prefix, made by the one script that makes it.
        subprocess.run([A.wine_run, A.prefix, os.path.join(cls.root, "share", "mirelo", "mirelo.exe"), "--version"],
                       check=True, capture_output=True, timeout=300)
        cls.env = {k: v for k, v in os.environ.items() if k not in ("MIRELO_DLL_DIR", "DISPLAY", "WAYLAND_DISPLAY")}
        cls.env.update(WINEPREFIX=A.prefix, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=", LANG="C.UTF-8")

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def run_tool(self, *args, env=None, tool=None):
        return subprocess.run([tool or self.tool, "run", *args], capture_output=True, stdin=subprocess.DEVNULL,
                              env=env or self.env, timeout=120)

    def one_line(self, p, words):
        err = p.stderr.decode()
        self.assertEqual((p.returncode, len(err.splitlines()), p.stdout), (1, 1, b""), err)
        self.assertIn(words, err)

    def test_arguments_and_exit_code_come_through(self):
        cases = [
            ("0", []),
            ("7", ["a b", "  two  blanks  ", ""]),
            ("255", ['say "hi"', '"', 'back\\slash\\', 'end\\"', "a\\\\\"b"]),
            ("3", ["ā Š ž", "Łódź", "日本", "€"]),
            ("1", ["--only", "GetACP", "-o", "x", "*", "$HOME", "%PATH%", "tab\there"]),
        ]
        for code, args in cases:
            with self.subTest(args=args):
                p = self.run_tool(self.host, code, *args)
                self.assertEqual(p.returncode, int(code), p.stderr)
                out = p.stdout.decode("latin-1")
                self.assertIn("lang 0426\n", out)  # mirelo.dll answers, bound in memory
                self.assertEqual(args_lines(p.stdout), [code] + args)

    def test_options_before_the_host_reach_mirelo_exe(self):
        p = self.run_tool("--only", "GetUserDefaultLangID", self.host, "4")
        self.assertEqual(p.returncode, 4, p.stderr)
        self.assertIn("lang 0426\n", p.stdout.decode())
        p = self.run_tool("--only", "NoSuchName", self.host)
        self.assertEqual(p.returncode, 2, p.stderr)
        # One that the host does not import, its own imports alone.
        p = self.run_tool("--host-only", "--only", "CompareStringA", self.host)
        self.one_line(p, "nothing to bind")

    def test_the_environment_passes(self):
        # (The host prints it through its C runtime's "C" locale, which
        # writes a character below 256 as the byte of its number.)
        p = self.run_tool(self.host, "0", env=dict(self.env, RUN_HOST_TEST='värde "x" y'))
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertIn('env värde "x" y\n', p.stdout.decode("latin-1"))
        # WINEPREFIX reaches Wine: a relative one is Wine's to refuse.
        p = self.run_tool(self.host, "0", env=dict(self.env, WINEPREFIX="relative"))
        self.assertNotEqual(p.returncode, 0)
        self.assertIn(b"WINEPREFIX", p.stderr)

    def test_the_trace_goes_to_this_systems_file(self):
        # --trace with a path of this system, relative to the current
        # folder, and MIRELO_TRACE with an absolute one, from a folder on
        # Wine's C: drive: the Windows side opens each where it is here.
        with tempfile.TemporaryDirectory() as d, \
                tempfile.TemporaryDirectory(dir=os.path.join(A.prefix, "drive_c")) as on_c:
            p = subprocess.run([self.tool, "run", "--trace=here.txt", self.host, "0"], capture_output=True,
                               cwd=on_c, stdin=subprocess.DEVNULL, env=self.env, timeout=120)
            self.assertEqual(p.returncode, 0, p.stderr)
            there = os.path.join(d, "there.txt")
            p = subprocess.run([self.tool, "run", self.host, "0"], capture_output=True, cwd=on_c,
                               stdin=subprocess.DEVNULL, env=dict(self.env, MIRELO_TRACE=there), timeout=120)
            self.assertEqual(p.returncode, 0, p.stderr)
            for path in (os.path.join(on_c, "here.txt"), there):
                with open(path, encoding="utf-8") as f:
                    self.assertIn(": bound ", f.read(), path)

    def test_a_shortcut_runs_the_host(self):
        # The desktop entry of the installed tool, its Exec line read as a
        # desktop reads it and started: the host runs through run, Latvian,
        # with its arguments as they were given, in its own folder.
        args = ["5", "a b", 'say "hi"', "back\\slash\\", "$HOME", "100%", "", "ā Š"]
        entry = os.path.join(self.tmp.name, "host.desktop")
        p = subprocess.run([self.tool, "shortcut", "-o", entry, "--host-only", self.host, *args], capture_output=True,
                           env=self.env, timeout=60)
        self.assertEqual(p.returncode, 0, p.stderr)
        fields = read_entry(entry)
        command = split_exec(fields["Exec"])
        self.assertEqual(command[:2], [os.path.realpath(self.tool), "run"])
        p = subprocess.run(command, capture_output=True, stdin=subprocess.DEVNULL, env=self.env, cwd=fields["Path"],
                           timeout=120)
        self.assertEqual(p.returncode, 5, p.stderr)
        out = p.stdout.decode("latin-1")
        self.assertIn("lang 0426\n", out)
        self.assertEqual(args_lines(p.stdout), args)

    def test_a_program_managers_command(self):
        # As a command prefix (Lutris: `mirelo run` before `WINE PROGRAM
        # ARGS`) and in launch options (Steam: `mirelo run %command%`, its
        # wrappers, then `PROTON VERB PROGRAM ARGS`): the manager's own Wine
        # starts mirelo.exe, and the host runs bound, its arguments whole.
        # The stand-ins for Steam's wrapper and Proton's script, in folders
        # with blanks, take their words as those do, then hand on.
        tools = os.path.join(self.tmp.name, "manager tools", "Proton 8.0")
        os.makedirs(tools, exist_ok=True)
        reaper, proton = os.path.join(tools, "reaper"), os.path.join(tools, "proton")
        with open(reaper, "w") as f:
            f.write('#!/bin/sh\n[ "$1" = SteamLaunch ] || exit 97\nwhile [ "$1" != -- ]; do shift; done\nshift\n'
                    'exec "$@"\n')
        with open(proton, "w") as f:
            f.write('#!/bin/sh\n[ "$1" = waitforexitandrun ] || exit 98\nshift\nexec wine "$@"\n')
        for script in (reaper, proton):
            os.chmod(script, 0o755)
        wine = shutil.which("wine", path=self.env.get("PATH"))
        args = ["6", "a b", 'say "hi"', "ā Š", "wine"]
        for name, before in (("Lutris", [wine]),
                             ("Steam", [reaper, "SteamLaunch", "AppId=7", "--", proton, "waitforexitandrun"])):
            with self.subTest(name):
                p = self.run_tool("--host-only", *before, self.host, *args)
                self.assertEqual(p.returncode, 6, p.stderr)
                self.assertIn("lang 0426\n", p.stdout.decode("latin-1"))
                self.assertEqual(args_lines(p.stdout), args)
        # A Wine that is named and is not there.
        self.one_line(self.run_tool("no-such-folder/wine", self.host), "cannot start no-such-folder/wine")

    def test_no_wine_on_path(self):
        empty = os.path.join(self.tmp.name, "empty")
        os.makedirs(empty, exist_ok=True)
        p = self.run_tool(self.host, "0", env=dict(self.env, PATH=empty))
        self.one_line(p, "no wine on PATH: install wine and wine32:i386")

    def test_no_mirelo_exe(self):
        lone = os.path.join(self.tmp.name, "lone", "bin")
        os.makedirs(lone, exist_ok=True)
        shutil.copy(self.tool, lone)
        p = self.run_tool(self.host, "0", tool=os.path.join(lone, "mirelo"))
        self.one_line(p, "no mirelo.exe to start under Wine in %s, %s, /usr/share/mirelo" %
                      (lone, os.path.join(os.path.dirname(lone), "share", "mirelo")))
        # MIRELO_DLL_DIR comes first, as for --with-dll.
        p = self.run_tool(self.host, "0", tool=os.path.join(lone, "mirelo"),
                          env=dict(self.env, MIRELO_DLL_DIR=os.path.join(self.root, "share", "mirelo")))
        self.assertEqual(p.returncode, 0, p.stderr)


if __name__ == "__main__":
    argv = sys.argv[1:]
    sep = argv.index("--")

    class Args:
        build, args_host = (os.path.abspath(a) for a in argv[:sep])
        wine_run, prefix = os.path.abspath(argv[sep + 1]), os.path.abspath(argv[sep + 2])

    A = Args
    unittest.main(argv=sys.argv[:1], verbosity=1)
