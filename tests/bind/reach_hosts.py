#!/usr/bin/env python3
"""Hosts that do their work beyond their own imports, started through
`mirelo.exe run` under Wine: a load-time DLL (one answer taken in its
DllMain), plugins loaded with LoadLibraryA and LoadLibraryExW and their
own dependency, run-time lookups by name and by ordinal, an import by
ordinal, a delay-loaded import, a packed-shaped host, a host in a folder
whose name begins as the system's, and children started with
CreateProcessA/W (suspended or not), ShellExecuteExW and WinExec, down to
a grandchild, whose load-time DLLs are routed before their DllMain. Each answer is held to
mirelo's (from independent sources) and to the system's own answer in the
same process; the system's modules keep the system's answers. The host
files keep their bytes.

usage: reach_hosts.py --exe MIRELO.EXE --dll DLL --bridge DLL --reach DLL
                      --host EXE --child EXE --args-host EXE --packed EXE
                      --host64 EXE --delay EXE --dlls DLL... -- EMULATOR...
"""
import argparse
import itertools
import os
import re
import shutil
import struct
import subprocess
import sys
import time
import unittest

import bind_hosts
from collation import case_1251
from gen_oracle import LOCALE_VALUES
from peview import PeView
from run_hosts import digest, processes_running, scratch_copies, windows_path

A = None  # the parsed arguments

# mirelo's answers to the probes of reach_probe.c: CompareStringA as the
# bind tests hold it, the ANSI code page of the Latvian locale, and the
# identity that the bridge gives.
ANSI = int(next(text for item, _, text in LOCALE_VALUES if item == 0x1004))
MIRELO = {"CompareStringA": int(bind_hosts.MIRELO["CompareStringA"], 16), "GetLocaleInfoA": ANSI, "GetACP": ANSI}
MODULES = ["host", "lib", "plugin", "plugin_ex"]


def answers(out):
    """{name: (answer, system)} from "name answer | system" lines."""
    got = {}
    for l in out.decode().splitlines():
        name, _, rest = l.partition(" ")
        if " | " in rest:
            a, s = rest.split(" | ")
            got[name] = (int(a), int(s))
    return got


class ReachHosts(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        scratch_copies(cls, A, (A.host, A.child, A.args_host, A.packed, A.host64, A.delay, *A.dlls))
        cls.digests = {f: digest(os.path.join(cls.hosts, f)) for f in os.listdir(cls.hosts)}

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def tearDown(self):
        for f, d in self.digests.items():
            self.assertEqual(digest(os.path.join(self.hosts, f)), d, f)

    def path(self, name):
        return windows_path(os.path.join(self.hosts, os.path.basename(name)))

    def start(self, *args, run=("run", "--keep-code-page"), **kw):
        """The program and arguments, through `mirelo.exe run` (run=() for
        a direct start), from the hosts' folder. Each answer is held to the
        system's in the same process, so the process keeps the system's
        code page (code_page_hosts.py holds what the Latvian one gives)."""
        line = [*A.emulator, self.tool, *run, *args] if run else [*A.emulator, *args]
        return subprocess.run(line, capture_output=True, cwd=self.hosts, timeout=120, **kw)

    def test_dlls_loaded_with_the_host_and_later(self):
        host = os.path.join(self.hosts, os.path.basename(A.host))
        direct = answers(self.start(host, run=()).stdout)
        p = self.start(host)
        self.assertEqual(p.returncode, 0, p.stderr)
        got = answers(p.stdout)
        only = answers(self.start("--host-only", host).stdout)
        for module in MODULES:
            for name, want in MIRELO.items():
                key = "%s.%s" % (module, name)
                with self.subTest(key=key):
                    answer, system = got[key]
                    self.assertEqual(answer, want)
                    self.assertNotEqual(system, want)
                    self.assertEqual(direct[key], (system, system))
                    # --host-only: the host's own imports, as before.
                    self.assertEqual(only[key][0], want if module == "host" else system)
        for key in ("lib.attach", "dep.CompareStringA"):
            self.assertEqual(got[key], (MIRELO["CompareStringA"], direct[key][1]), key)

    def test_lookups_and_the_system_modules(self):
        p = self.start(os.path.join(self.hosts, os.path.basename(A.host)))
        self.assertEqual(p.returncode, 0, p.stderr)
        got = answers(p.stdout)
        self.assertEqual(got["lookup.GetACP"], (ANSI, got["host.GetACP"][1]))
        self.assertEqual(got["lookup.CharUpperA"], (case_1251(0xB8, True), 0xB8))
        self.assertEqual(got["elsewhere.CharUpperA"], (0, 0))  # kernel32 exports no CharUpperA
        answer, system = got["ordinal.GetACP"]
        self.assertEqual(answer, system)  # the address that the system's export table gives
        # A system module's own call: the system's answer, not mirelo's.
        answer, system = got["msvcrt.strcoll"]
        self.assertEqual(answer, system)
        self.assertNotEqual(answer, MIRELO["CompareStringA"] - 2)
        self.assertEqual(got["system.routed"], (0, 0))
        served = [l for l in p.stdout.decode().splitlines() if l.startswith("system.served ")]
        self.assertGreater(int(served[0].split()[1]), 0)
        # In the system's modules the reach takes CreateProcessA and
        # CreateProcessW alone: shell32's, through which ShellExecute
        # starts programs, among them.
        reach = [tuple(l.split()[1:]) for l in p.stdout.decode().splitlines() if l.startswith("system.reach ")]
        self.assertIn(("shell32.dll", "CreateProcessW"), reach)
        self.assertEqual([r for r in reach if r[1] not in ("CreateProcessA", "CreateProcessW")], [])

    def copies(self, folder):
        """The host and its DLLs in a folder of their own."""
        os.makedirs(folder, exist_ok=True)
        for f in (A.host, *A.dlls):
            shutil.copy(f, folder)
        return os.path.join(folder, os.path.basename(A.host))

    def test_an_import_by_ordinal_stays_the_systems(self):
        # reach_lib.dll importing GetACP from kernel32 by its ordinal there,
        # as bind leaves such an import; its other imports are by name.
        direct = self.start(os.path.join(self.hosts, os.path.basename(A.host)), run=()).stdout.decode()
        number = next(int(l.split()[1]) for l in direct.splitlines() if l.startswith("ordinal.number "))
        host = self.copies(os.path.join(self.tmp.name, "ordinal"))
        lib = os.path.join(os.path.dirname(host), os.path.basename(A.dlls[0]))
        with open(lib, "rb") as f:
            pe = PeView(f.read())
        patched = 0
        for at in pe.descriptors():
            oft, _, _, name, first = struct.unpack_from("<IIIII", pe.data, at)
            if pe.cstr(name).lower() != b"kernel32.dll":
                continue
            for k in itertools.count():
                entry = pe.u32(oft + 4 * k)
                if entry == 0:
                    break
                if not entry & 0x80000000 and pe.cstr(entry + 2) == b"GetACP":
                    for table in (oft, first):
                        pe.put32(pe.off(table + 4 * k), 0x80000000 | number)
                    patched += 1
        self.assertEqual(patched, 1)
        with open(lib, "wb") as f:
            f.write(pe.data)
        p = self.start(host)
        self.assertEqual(p.returncode, 0, p.stderr)
        got = answers(p.stdout)
        self.assertEqual(got["lib.GetACP"][0], got["lib.GetACP"][1])
        self.assertEqual(got["lib.CompareStringA"][0], MIRELO["CompareStringA"])
        self.assertEqual(got["host.GetACP"][0], ANSI)

    def test_a_folder_whose_name_begins_as_the_systems(self):
        # C:\windowsapps is no folder of the system's, though its name
        # begins as C:\windows does: its DLLs are the host's.
        folder = os.path.join(A.emulator[-1], "drive_c", "windowsapps")
        self.addCleanup(shutil.rmtree, folder, True)
        self.copies(folder)
        p = self.start("C:\\windowsapps\\" + os.path.basename(A.host))
        self.assertEqual(p.returncode, 0, p.stderr)
        got = answers(p.stdout)
        for module in MODULES:
            self.assertEqual(got[module + ".CompareStringA"][0], MIRELO["CompareStringA"], module)
        self.assertEqual(got["lib.attach"][0], MIRELO["CompareStringA"])

    def test_a_childs_dlls_before_their_dllmain(self):
        # The reached parent starts the host as its child: the child's
        # load-time DLL is routed before its DllMain asks.
        p = self.start(os.path.join(self.hosts, os.path.basename(A.child)), "W", self.path(A.host))
        self.assertEqual(p.returncode, 0, p.stderr)
        got = answers(p.stdout)
        self.assertEqual(got["lib.attach"][0], MIRELO["CompareStringA"])
        self.assertNotEqual(got["lib.attach"][1], MIRELO["CompareStringA"])
        for module in MODULES:
            self.assertEqual(got[module + ".GetACP"][0], ANSI, module)

    def trace(self, *args, env=None):
        """The trace's lines of a run of `args`, with --trace=FILE and the
        system's code page (or, with `env`, MIRELO_TRACE=FILE and the
        Latvian one): the process's result, and each line as (pid, the
        module's file name, what it says)."""
        path = os.path.join(self.tmp.name, "trace%d.txt" % len(os.listdir(self.tmp.name)))
        if env is None:
            p = self.start(*args, run=("run", "--keep-code-page", "--trace=" + windows_path(path)))
        else:
            p = self.start(*args, run=("run",), env=dict(os.environ, MIRELO_TRACE=windows_path(path)))
        with open(path, encoding="utf-8") as f:
            lines = f.read().splitlines()
        parsed = []
        for l in lines:
            head, _, what = l.partition(": ")
            words = head.split(" ", 2)
            self.assertEqual(words[0], "mirelo", l)
            parsed.append((int(words[1]), re.split(r"[\\/]", words[2])[-1].lower() if len(words) > 2 else "", what))
        return p, parsed

    def test_the_trace_of_a_host(self):
        # Each module that the host loads, with what was done and why; its
        # lookups of served names; its code page. MIRELO_TRACE gives the
        # same as --trace.
        host = os.path.join(self.hosts, os.path.basename(A.host))
        for env in (None, {}):
            with self.subTest(by="MIRELO_TRACE" if env is not None else "--trace"):
                p, lines = self.trace(host, env=env)
                self.assertEqual(p.returncode, 0, p.stderr)
                self.assertEqual(len({pid for pid, _, _ in lines}), 1, lines)
                said = {}
                for _, module, what in lines:
                    said.setdefault(module, []).append(what)
                name = os.path.basename(A.host).lower()
                self.assertTrue(any(w.startswith("bound ") and "CompareStringA" in w for w in said[name]), said[name])
                for dll in ("reach_lib.dll", "reach_dep.dll", "reach_plugin.dll", "reach_plugin_ex.dll"):
                    self.assertTrue(any(w.startswith("routed ") and "CompareStringA" in w and "GetACP" in w
                                        for w in said[dll]), (dll, said.get(dll)))
                for dll in ("mirelo.dll", "mirelo-bridge.dll", "mirelo-reach.dll"):
                    self.assertIn("left alone: mirelo's own", said[dll], dll)
                self.assertTrue(any(w.startswith("a system module, routed") and "CreateProcessW" in w
                                    for w in said["kernel32.dll"]))
                self.assertIn("left alone: a system module", said["ntdll.dll"])
                self.assertIn("GetProcAddress of GetACP answered with mirelo's", said["kernel32.dll"])
                self.assertIn("GetProcAddress of CharUpperA answered with mirelo's", said["user32.dll"])
                want = "the system's code page (--keep-code-page)" if env is None else "code page 1257"
                self.assertIn(want, said[name])

    def test_the_trace_of_children(self):
        child = os.path.join(self.hosts, os.path.basename(A.child))
        leaf, _ = self.leaf(5, "leaf_traced.txt")
        p, lines = self.trace(child, "W", *leaf)
        self.assertEqual(p.returncode, 5, p.stderr)
        followed = [(pid, w) for pid, m, w in lines if w.startswith("child ")]
        self.assertEqual(len(followed), 1, lines)
        parent, what = followed[0]
        number = int(what.split()[1])
        self.assertIn(" followed, the system's code page: ", what)
        self.assertTrue(what.endswith('"leaf" "5" "%s"' % leaf[3]), what)
        self.assertNotEqual(number, parent)
        self.assertTrue(any(pid == number and w.startswith("routed ") for pid, _, w in lines))
        p, lines = self.trace(child, "W", self.path(A.host64))
        self.assertEqual(p.returncode, 46, p.stderr)
        self.assertTrue(any(w.startswith("child ") and "started unbound: a program of another width (64-bit)" in w
                            for _, _, w in lines), lines)

    def test_the_trace_to_standard_error_and_to_no_file(self):
        host = os.path.join(self.hosts, os.path.basename(A.args_host))
        p = self.start(host, "3", run=("run", "--trace"), stdin=subprocess.DEVNULL)
        self.assertEqual(p.returncode, 3, p.stderr)
        self.assertIn("bound ", p.stderr.decode())
        # A folder for a file: the program runs, and one line says so.
        p = self.start(host, "4", run=("run", "--trace=" + windows_path(self.hosts)), stdin=subprocess.DEVNULL)
        self.assertEqual(p.returncode, 4, p.stderr)
        said = [l for l in p.stderr.decode().splitlines() if "trace" in l]
        self.assertEqual(len(said), 1, p.stderr)
        self.assertIn("cannot write the trace to", said[0])

    def test_a_packed_host(self):
        # Its exit code: CharUpperA's byte for 0xB8, with bit 0 for
        # IsCharAlphaA's answer, both looked up at run time.
        def code(b):
            return case_1251(b, True) | (1 if bytes([b]).decode("cp1251").isalpha() else 0)
        packed = os.path.join(self.hosts, os.path.basename(A.packed))
        self.assertEqual(self.start(packed, run=()).returncode, 0xB8)
        p = self.start(packed)
        self.assertEqual(p.returncode, code(0xB8), p.stderr)
        self.assertEqual(code(0xB8), 0xA9)
        p = self.start("--host-only", packed)
        self.assertIn("nothing to bind", p.stderr.decode())

    def test_a_delay_loaded_import(self):
        delay = os.path.join(self.hosts, os.path.basename(A.delay))
        p = self.start(delay)
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertEqual(answers(p.stdout)["delay.CharLowerA"], (case_1251(0xA8, False), 0xA8))
        self.assertEqual(answers(self.start("--host-only", delay).stdout)["delay.CharLowerA"], (0xA8, 0xA8))

    def leaf(self, code, name):
        """The leaf's arguments, and the file it writes its language to."""
        out = os.path.join(self.hosts, name)
        if os.path.exists(out):
            os.remove(out)
        return [self.path(A.child), "leaf", str(code), windows_path(out)], out

    def test_children(self):
        child = os.path.join(self.hosts, os.path.basename(A.child))
        for mode in ("A", "W", "suspended", "shell", "shellA"):
            with self.subTest(mode=mode):
                # The child starts a grandchild with CreateProcessW.
                leaf, out = self.leaf(7, "leaf_%s.txt" % mode)
                p = self.start(child, mode, self.path(A.child), "W", *leaf)
                self.assertEqual(p.returncode, 7, p.stderr)
                lines = p.stdout.decode().splitlines()
                self.assertNotIn("lang 0409", lines)
                # ShellExecuteEx gives its program no standard output: the
                # file says what the grandchild was told.
                self.assertGreaterEqual(lines.count("lang 0426"), 1 if mode.startswith("shell") else 3, lines)
                with open(out) as f:
                    self.assertEqual(f.read().strip(), "lang 0426")
                if mode == "suspended":
                    self.assertIn("suspended 1", lines)
        leaf, out = self.leaf(7, "leaf_direct.txt")
        p = self.start(child, "W", *leaf, run=())
        self.assertEqual((p.returncode, p.stdout.decode().splitlines().count("lang 0409")), (7, 2))

    def test_winexec_and_shell_execute(self):
        # Neither gives a process to wait for: the leaf's file tells.
        for mode in ("winexec", "open"):
            with self.subTest(mode=mode):
                leaf, out = self.leaf(5, "leaf_%s.txt" % mode)
                p = self.start(os.path.join(self.hosts, os.path.basename(A.child)), mode, *leaf)
                self.assertEqual(p.returncode, 0, p.stderr)
                for _ in range(600):
                    if os.path.exists(out) and os.path.getsize(out) > 0:
                        break
                    time.sleep(0.05)
                with open(out) as f:
                    self.assertEqual(f.read().strip(), "lang 0426")

    def test_standard_handles_and_exit_codes_through_two_levels(self):
        data = bytes(range(256)) * 40 + b"\r\n end"
        p = self.start(os.path.join(self.hosts, os.path.basename(A.child)), "A", self.path(A.child), "W",
                       self.path(A.args_host), "9", "two", input=data)
        self.assertEqual(p.returncode, 9, p.stderr)
        self.assertTrue(p.stdout.endswith(data + b"child 9\r\nchild 9\r\n") or
                        p.stdout.endswith(data + b"child 9\nchild 9\n"), p.stdout[-80:])
        self.assertEqual(p.stdout.decode("latin-1").splitlines().count("lang 0426"), 3)

    def test_a_64_bit_child_runs_unbound_with_its_exit_code(self):
        # The parent is reached; its 64-bit child is started as it would
        # have been, unbound, and its exit code comes back through it.
        child = os.path.join(self.hosts, os.path.basename(A.child))
        direct = self.start(child, "W", self.path(A.host64), run=())
        self.assertEqual(direct.returncode, 46, direct.stderr)
        for how in ("A", "W"):
            p = self.start(child, how, self.path(A.host64), run=("run",))  # given the code page, as run gives it
            self.assertEqual(p.returncode, 46, p.stderr)
            self.assertEqual(p.stdout.decode().splitlines(), ["lang 0426", "child 46"])

    def test_twenty_at_once_each_with_a_child(self):
        # Copies of their own, which no other test's processes name.
        parent, leaf = (os.path.join(self.tmp.name, "twenty", n) for n in ("reach_twenty.exe", "reach_twenty_leaf.exe"))
        os.makedirs(os.path.dirname(parent), exist_ok=True)
        shutil.copy(A.child, parent)
        shutil.copy(A.args_host, leaf)
        started = [subprocess.Popen([*A.emulator, self.tool, "run", parent, "W", windows_path(leaf), str(i)],
                                    cwd=self.hosts, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE) for i in range(20)]
        for i, p in enumerate(started):
            out, err = p.communicate(timeout=300)
            self.assertEqual(p.returncode, i, err)
            self.assertEqual(out.decode().splitlines().count("lang 0426"), 2, out)
        for name in (parent, leaf):
            self.assertEqual(processes_running(os.path.basename(name)), [])

    def test_the_options_reach_every_module_and_child(self):
        host = os.path.join(self.hosts, os.path.basename(A.host))
        got = answers(self.start("--except", "CompareStringA", host).stdout)
        for module in MODULES:
            with self.subTest(module=module):
                self.assertEqual(got[module + ".CompareStringA"][0], got[module + ".CompareStringA"][1])
                self.assertEqual(got[module + ".GetACP"][0], MIRELO["GetACP"])
        child = os.path.join(self.hosts, os.path.basename(A.child))
        for options, lang in ((["--except", "GetUserDefaultLangID"], "0409"), (["--only", "GetUserDefaultLangID"], "0426"),
                              (["--direct"], "0426")):
            with self.subTest(options=options):
                p = self.start(*options, child, "W", self.path(A.child), "A", self.path(A.args_host), "4",
                               stdin=subprocess.DEVNULL)
                self.assertEqual(p.returncode, 4, p.stderr)
                self.assertEqual(p.stdout.decode().splitlines().count("lang " + lang), 3, p.stdout)

    def test_dll_dir_reaches_the_children(self):
        # mirelo.exe alone, its DLLs in another folder: the child is told
        # their paths there.
        alone, dlls = (os.path.join(self.tmp.name, d) for d in ("alone", "dlls"))
        os.makedirs(alone, exist_ok=True)
        os.makedirs(dlls, exist_ok=True)
        shutil.copy(A.exe, alone)
        for f in (A.dll, A.bridge, A.reach):
            shutil.copy(f, dlls)
        p = subprocess.run([*A.emulator, os.path.join(alone, "mirelo.exe"), "run", "--dll-dir", windows_path(dlls),
                            os.path.join(self.hosts, os.path.basename(A.child)), "W", self.path(A.args_host), "6"],
                           capture_output=True, cwd=self.hosts, stdin=subprocess.DEVNULL, timeout=120)
        self.assertEqual(p.returncode, 6, p.stderr)
        self.assertEqual(p.stdout.decode().splitlines().count("lang 0426"), 2, p.stdout)

    def test_direct_warns(self):
        p = self.start("--direct", os.path.join(self.hosts, os.path.basename(A.args_host)), "0", stdin=subprocess.DEVNULL)
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertIn("mirelo run: warning: MultiByteToWideChar and WideCharToMultiByte now serve code pages 0 and "
                      "1257 only", p.stderr.decode())


if __name__ == "__main__":
    ap = argparse.ArgumentParser()
    for opt in ("--exe", "--dll", "--bridge", "--reach", "--host", "--child", "--args-host", "--packed", "--host64", "--delay"):
        ap.add_argument(opt, required=True)
    ap.add_argument("--dlls", nargs="+", required=True)
    ap.add_argument("emulator", nargs="+")
    A, rest = ap.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=1)
