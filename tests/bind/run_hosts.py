#!/usr/bin/env python3
"""Hosts started through `mirelo.exe run` under Wine, bound in their memory
as they start. mirelo.exe and the DLLs stand in a folder of their own; the
hosts stand in another, without the DLLs, and run from a third. Each shape
of the bind tests gives what its bound file gives, with the same choice of
names, and its file keeps its bytes. Arguments, the exit code, standard
input and output, the folder and the environment reach the host as they
would if it were started directly (Wine's C runtime parses the command
line). Refusals are one line, exit 1, and leave no process behind.

usage: run_hosts.py (the options of bind_hosts.py) --args-host EXE
                    --args-host-low EXE --exit-code EXE --packed EXE
                    --host64 EXE -- EMULATOR...
"""
import argparse
import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import bind_hosts
from bind_hosts import parse
from peview import PeView  # noqa: E402

A = None  # the parsed arguments


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def windows_path(path):
    """A Linux path as Wine's Z: drive names it."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def scratch_copies(cls, args, hosts):
    """A test class's scratch folder (cls.tmp): tools/ with copies of
    mirelo.exe (cls.tool) and its DLLs, hosts/ with copies of `hosts`."""
    cls.tmp = tempfile.TemporaryDirectory()
    cls.tools, cls.hosts = (os.path.join(cls.tmp.name, d) for d in ("tools", "hosts"))
    for folder, files in ((cls.tools, (args.exe, args.dll, args.bridge, args.reach)), (cls.hosts, hosts)):
        os.makedirs(folder)
        for f in files:
            shutil.copy(f, folder)
    cls.tool = os.path.join(cls.tools, "mirelo.exe")


def processes_running(name):
    """Linux processes whose command line names `name` (every Windows
    process under Wine is one)."""
    found = []
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                cmdline = f.read()
        except OSError:
            continue
        if name.encode() in cmdline:
            found.append(pid)
    return found


def args_lines(out):
    """The arguments that the arguments host printed, decoded."""
    args = []
    for l in out.decode("latin-1").splitlines():
        if l == "arg" or l.startswith("arg "):
            args.append("".join(chr(int(u, 16)) for u in l.split()[1:]))
    return args


class RunHosts(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        work = cls.work = cls.tmp.name
        cls.tools, cls.hosts, cls.cwd = (os.path.join(work, d) for d in ("tools", "hosts", "cwd"))
        for d in (cls.tools, cls.hosts, cls.cwd):
            os.makedirs(d)
        for f in (A.exe, A.dll, A.bridge, A.reach):
            shutil.copy(f, cls.tools)
        cls.tool = os.path.join(cls.tools, "mirelo.exe")
        # For the bound files that the results are held to.
        cls.bound = os.path.join(work, "bound")
        os.makedirs(cls.bound)
        for f in (A.dll, A.bridge):
            shutil.copy(f, cls.bound)
        bind_hosts.A = A
        cls.shapes = bind_hosts.shapes(work)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def run_tool(self, *args, tool=None, cwd=None, env=None, **kw):
        return subprocess.run([*A.emulator, tool or self.tool, "run", *args], capture_output=True,
                              cwd=cwd or self.cwd, env=env, timeout=120, **kw)

    def host_copy(self, path, name=None):
        dst = os.path.join(self.hosts, name or os.path.basename(path))
        shutil.copy(path, dst)
        return dst

    def refused(self, p, words):
        """One line on standard error that says `words`, exit 1."""
        err = p.stderr.decode()
        self.assertEqual(p.returncode, 1, err)
        self.assertEqual(len(err.splitlines()), 1, err)
        self.assertIn(words, err)
        self.assertEqual(p.stdout, b"")

    def test_every_shape_gives_what_its_bound_file_gives(self):
        some = [[], ["--direct", "--except", "GetUserDefaultLangID,CharUpperA,CompareStringA"]]
        every = some + [["--direct"], ["--only", "CompareStringA,MultiByteToWideChar,GetACP"]]
        for shape in self.shapes:
            if shape.is_dll:
                continue
            choices = every if shape.path in (A.gnu, A.msvc) else some
            with self.subTest(shape=shape.name):
                host = self.host_copy(shape.path, shape.name.replace(" ", "_") + ".exe")
                before = digest(host)
                system = shape.run(self.hosts, host)
                for options in choices:
                    bound = os.path.join(self.bound, os.path.basename(host))
                    extra = ["--strip-signature"] if shape.name == "signed" else []
                    p = bind_hosts.mirelo("bind", host, "-o", bound, *options, *extra)
                    self.assertEqual(p.returncode, 0, p.stderr)
                    want = shape.run(self.bound, bound)
                    self.assertNotEqual(want, system, options)
                    # With its reach and without: --host-only binds the
                    # host's own slots alone, and the reach hides none
                    # that the bind in memory left.
                    for reach in ([], ["--host-only"]):
                        p = self.run_tool(*reach, *options, host)
                        self.assertEqual(p.returncode, 0, p.stderr)
                        self.assertEqual(parse(p.stdout), want, reach + options)
                self.assertEqual(digest(host), before)

    def test_a_dll_is_not_what_run_binds(self):
        # The DLL host's program imports only the DLL; with --host-only
        # the DLL's own imports stay the system's. (reach_hosts.py holds
        # the DLLs that run reaches.)
        dll = self.host_copy(A.dll_host)
        loader = self.host_copy(A.loader)
        self.refused(self.run_tool("--host-only", loader), "nothing to bind")
        self.refused(self.run_tool(dll), "a DLL, not a program")

    def test_arguments_exit_code_and_standard_streams(self):
        args = ["plain", "two words", "", 'say "hi"', "end\\", 'back\\\\"quote', "\\\\server\\share\\", "tab\there",
                "Ā ū ž", "日本", "--only", "-o", "--", "a\\b\\\\c"]
        host = self.host_copy(A.args_host)
        direct = subprocess.run([*A.emulator, host, "0", *args], capture_output=True, cwd=self.cwd, timeout=120)
        data = bytes(range(256)) * 300 + b"\r\n\x00\x1a end"
        env = dict(os.environ, RUN_HOST_TEST="inherited value")
        p = self.run_tool(host, "5", *args, input=data, env=env)
        self.assertEqual(p.returncode, 5, p.stderr)
        self.assertEqual(args_lines(p.stdout), ["5", *args])
        self.assertTrue(p.stdout.endswith(b"\n" + data))
        lines = p.stdout.decode("latin-1").splitlines()
        self.assertIn("lang 0426", lines)
        self.assertIn("env inherited value", lines)
        self.assertIn(next(l for l in direct.stdout.decode().splitlines() if l.startswith("cwd ")), lines)
        self.assertNotIn("lang 0426", direct.stdout.decode())
        for code in (0, 1, 42, 259):
            with self.subTest(code=code):
                p = subprocess.run([*A.emulator, A.exit_code, self.tool, "run", host, str(code)], capture_output=True,
                                   cwd=self.cwd, timeout=120)
                self.assertEqual(p.returncode, 0, p.stderr)
                self.assertEqual(p.stdout.decode().splitlines()[-1], str(code))  # after the host's own lines

    def test_the_table_below_and_above_the_image(self):
        # Linked at 0x400000, the host gets its table below its image (the
        # RVA wraps past 2^32); linked at 0x10000, above it.
        for path, below in ((A.args_host, True), (A.args_host_low, False)):
            with self.subTest(host=os.path.basename(path)):
                p = self.run_tool(self.host_copy(path), "0")
                self.assertEqual(p.returncode, 0, p.stderr)
                lines = p.stdout.decode().splitlines()
                self.assertIn("lang 0426", lines)
                _, rva, _, base, _, size = next(l for l in lines if l.startswith("imports ")).split()
                rva, base, size = int(rva, 16), int(base, 16), int(size, 16)
                self.assertGreaterEqual(rva, size)
                self.assertEqual(rva > 0xFFFFFFFF - base, below, hex(rva))

    def test_refusals_leave_no_process(self):
        shutil.copy(os.path.join(A.host64), os.path.join(self.hosts, "refused_64.exe"))
        with open(os.path.join(self.hosts, "refused_text.exe"), "w") as f:
            f.write("not a program\n")
        # A Linux program that Wine would start as one, were it started.
        marker = os.path.join(self.work, "script_ran")
        script = os.path.join(self.hosts, "refused_script.exe")
        with open(script, "w") as f:
            f.write("#!/bin/sh\ntouch %s\n" % marker)
        os.chmod(script, 0o755)
        nothing = self.host_copy(A.packed, "refused_nothing.exe")
        gnu = self.host_copy(A.gnu, "refused_source.exe")
        # A SizeOfImage of 2 GiB is refused before the host starts; one byte
        # less is the system's to refuse.
        for name, size in (("refused_2gib.exe", 0x80000000), ("unstarted.exe", 0x7FFFFFFF)):
            with open(gnu, "rb") as f:
                pe = PeView(f.read())
            pe.put32(pe.opt + 56, size)
            with open(os.path.join(self.hosts, name), "wb") as f:
                f.write(pe.data)
        p = bind_hosts.mirelo("bind", gnu, "-o", os.path.join(self.hosts, "refused_bound.exe"))
        self.assertEqual(p.returncode, 0, p.stderr)
        cases = [
            ("refused_bound.exe", "bound by mirelo already"),
            ("refused_missing.exe", "cannot open it"),
            ("refused_64.exe", "64-bit host"),
            ("refused_text.exe", "not a PE"),
            ("refused_script.exe", "not a PE"),
            ("refused_nothing.exe", "nothing to bind"),
            ("refused_2gib.exe", "SizeOfImage 0x80000000 passes 2 GiB"),
        ]
        for name, words in cases:
            with self.subTest(host=name):
                path = os.path.join(self.hosts, name)
                # Without --host-only, a packed program is served at run time.
                self.refused(self.run_tool(*(["--host-only"] if "nothing" in name else []), path), words)
                self.assertEqual(processes_running(name), [], name)
        self.assertFalse(os.path.exists(marker))
        p = self.run_tool(os.path.join(self.hosts, "unstarted.exe"))
        self.assertEqual(p.returncode, 1, p.stderr)
        self.assertIn("cannot start it", p.stderr.decode())
        # The packed program is told apart, by run and by imports.
        err = self.run_tool("--host-only", nothing).stderr.decode()
        self.assertIn("it is shaped as a packed program", err)
        p = bind_hosts.mirelo("imports", nothing)
        self.assertIn("it may find the functions it calls at run time", p.stdout.decode())
        report = json.loads(bind_hosts.mirelo("imports", "--json", nothing).stdout)
        self.assertTrue(report["may_resolve_at_run_time"])
        self.assertFalse(json.loads(bind_hosts.mirelo("imports", "--json", gnu).stdout)["may_resolve_at_run_time"])

    def test_where_the_dlls_are_found(self):
        # mirelo.exe alone: the DLLs it would name beside it are missing.
        alone, dlls = os.path.join(self.work, "alone"), os.path.join(self.work, "dlls")
        os.makedirs(alone)
        os.makedirs(dlls)
        tool = os.path.join(alone, "mirelo.exe")
        shutil.copy(A.exe, tool)
        for f in (A.dll, A.bridge, A.reach):
            shutil.copy(f, dlls)
        host = self.host_copy(A.args_host, "refused_no_dll.exe")
        p = self.run_tool(host, "0", tool=tool)
        self.refused(p, "no %s, where the bound host is to find it" % windows_path(os.path.join(alone, "mirelo.dll")))
        self.assertEqual(processes_running("refused_no_dll.exe"), [])
        for options in (["--dll-dir", windows_path(dlls)], ["--direct", "--dll-dir", windows_path(dlls)]):
            with self.subTest(options=options):
                p = self.run_tool(*options, host, "0", tool=tool)
                self.assertEqual(p.returncode, 0, p.stderr)
                self.assertIn("lang 0426", p.stdout.decode().splitlines())
        p = self.run_tool("-o", "x", host, tool=tool)
        self.assertEqual(p.returncode, 2, p.stderr)

    def test_twenty_at_once(self):
        host = self.host_copy(A.args_host)
        started = [subprocess.Popen([*A.emulator, self.tool, "run", host, str(i), "host %d" % i], cwd=self.cwd,
                                    stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                   for i in range(20)]
        for i, p in enumerate(started):
            out, err = p.communicate(timeout=300)
            self.assertEqual(p.returncode, i, err)
            self.assertEqual(args_lines(out), [str(i), "host %d" % i])
            self.assertIn("lang 0426", out.decode().splitlines())

    def test_the_native_tool_points_to_windows(self):
        # Built without Wine it says that run needs Windows; built with it
        # (on x86), it says where it looked for mirelo.exe, which it finds
        # in neither folder here (run_from_linux.py runs it from the
        # installed layout).
        p = bind_hosts.mirelo("run", self.host_copy(A.gnu))
        err = p.stderr.decode()
        self.assertEqual((p.returncode, len(err.splitlines())), (1, 1), err)
        self.assertTrue("needs Windows" in err or "no mirelo.exe to start under Wine in" in err, err)
        self.assertIn("mirelo.exe", err)


class ProgramFolder(unittest.TestCase):
    """An installed program's folder of the test hosts, bound where it
    stands by the native tool's `bind --in-place --recursive` and given
    back by `unbind`: each file as `-o` would write it, the others named
    and left, the DLLs put once in each folder, and a bound host started
    from there gets mirelo's answers."""

    def test_bind_and_unbind_a_folder_in_place(self):
        bind_hosts.A = A
        with tempfile.TemporaryDirectory() as work:
            app = os.path.join(work, "Program Files", "App")
            os.makedirs(os.path.join(app, "plugins"))
            dlls = os.path.join(work, "dlls")  # where --with-dll takes them from
            os.makedirs(dlls)
            for f in (A.dll, A.bridge):
                shutil.copy(f, dlls)
            # name in the folder: (its bytes' source, what the run does with it)
            tree = {
                "plugins/" + os.path.basename(A.dll_host): (A.dll_host, "bound"),
                "args host.exe": (A.args_host, "bound"),
                "x64.exe": (A.host64, "passed"),
                "readme.txt": (None, "passed"),
                "mirelo.dll": (A.dll, "passed"),
                "plugins/mirelo-reach.dll": (A.reach, "passed"),
                "packed.exe": (A.packed, "left"),
            }
            for shape in bind_hosts.shapes(work):
                if not shape.is_dll:
                    tree[shape.name.replace(" ", "_") + ".exe"] = (shape.path, "refused" if shape.extra else "bound")
            for name, (src, _) in tree.items():
                if src is None:
                    with open(os.path.join(app, name), "w") as f:
                        f.write("MZ, then text\n")
                else:
                    shutil.copy(src, os.path.join(app, name))
            host = os.path.join(app, "args host.exe")
            os.chmod(host, 0o750)
            os.utime(host, (1e9, 1e9))
            before = {n: open(os.path.join(app, n), "rb").read() for n in tree}
            want = {}
            for name, (_, what) in tree.items():
                if what == "bound":
                    out = os.path.join(work, "oracle")
                    p = bind_hosts.mirelo("bind", os.path.join(app, name), "-o", out, "-q")  # the copy, as it stands
                    self.assertEqual(p.returncode, 0, p.stderr)
                    want[name] = open(out, "rb").read()
                    os.unlink(out)
                else:
                    want[name] = before[name]
            count = {w: sum(1 for _, x in tree.values() if x == w) for w in ("bound", "left", "refused", "passed")}
            summary = "bound %(bound)d, nothing to bind %(left)d, refused %(refused)d, passed by %(passed)d" % count

            env = dict(os.environ, MIRELO_DLL_DIR=dlls)
            p = subprocess.run([A.tool, "bind", "--in-place", "--recursive", "--with-dll", "--dry-run", app],
                               capture_output=True, env=env)
            self.assertEqual(p.returncode, 1, p.stderr)
            self.assertIn(("would have " + summary).encode(), p.stdout)
            self.assertEqual(sorted(os.listdir(app)), sorted([n for n in tree if "/" not in n] + ["plugins"]))
            self.assertEqual({n: open(os.path.join(app, n), "rb").read() for n in tree}, before)

            p = subprocess.run([A.tool, "bind", "--in-place", "--recursive", "--with-dll", app],
                               capture_output=True, env=env)
            self.assertEqual(p.returncode, 1, p.stderr)  # the signed host is refused
            self.assertEqual(p.stdout.decode().splitlines()[-1], summary)
            refusals = [l for l in p.stderr.decode().splitlines() if "warning" not in l and "note" not in l]
            self.assertEqual(len(refusals), count["refused"], p.stderr)
            self.assertEqual({n: open(os.path.join(app, n), "rb").read() for n in tree}, want)
            st = os.stat(host)
            self.assertEqual((st.st_mode & 0o777, st.st_mtime), (0o750, 1e9))
            # The bridge was not there: put once in App/ (mirelo.dll stood
            # there already), both in App/plugins/ (beside the reach DLL).
            for folder, names in ((app, ["mirelo-bridge.dll"]), (os.path.join(app, "plugins"),
                                                                 ["mirelo-bridge.dll", "mirelo.dll",
                                                                  "mirelo-reach.dll"])):
                got = sorted(n for n in os.listdir(folder) if n.startswith("mirelo"))
                self.assertEqual(got, sorted(names + (["mirelo.dll"] if folder == app else [])), folder)
            r = subprocess.run([*A.emulator, host, "5", "a b"], capture_output=True, cwd=work,
                               stdin=subprocess.DEVNULL, timeout=120)
            self.assertEqual(r.returncode, 5, r.stderr)
            self.assertIn("lang 0426", r.stdout.decode().splitlines())

            p = subprocess.run([A.tool, "unbind", "--in-place", "--recursive", app], capture_output=True, env=env)
            self.assertEqual(p.returncode, 0, p.stderr)
            self.assertEqual({n: open(os.path.join(app, n), "rb").read() for n in tree}, before)
            st = os.stat(host)
            self.assertEqual((st.st_mode & 0o777, st.st_mtime), (0o750, 1e9))


if __name__ == "__main__":
    ap = argparse.ArgumentParser()
    for opt in ("--tool", "--exe", "--dll", "--bridge", "--gnu", "--msvc", "--dll-host", "--loader", "--runtime",
                "--args-host", "--args-host-low", "--exit-code", "--packed", "--host64", "--reach"):
        ap.add_argument(opt, required=True)
    ap.add_argument("emulator", nargs="+")
    A, rest = ap.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=1)
