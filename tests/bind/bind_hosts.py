#!/usr/bin/env python3
"""Hosts that were built without mirelo, bound to mirelo.dll and run under
Wine. Each shape (GNU ld; lld-link with the MSVC layout; no lookup tables;
a bound-import directory; an overlay; a certificate table; a DLL that a
program loads) is bound with all seventeen names and with some left out:
the bound names answer as mirelo.dll (expected values from Python's
codecs), the names left out and the unserved GetACP as the system. unbind
gives the original bytes back, and `mirelo imports` agrees with
llvm-readobj on every slot. mirelo.exe under Wine writes the same bytes as
the native tool.

usage: bind_hosts.py --tool MIRELO --exe MIRELO.EXE --dll MIRELO.DLL
                     --gnu EXE --msvc EXE --dll-host DLL --loader EXE
                     -- EMULATOR...
"""
import argparse
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "pe"))
sys.path.insert(0, os.path.join(HERE, "..", "oracle"))
from collation import case_1251  # noqa: E402
from gen_oracle import LOCALE_VALUES  # noqa: E402
from minipe import pe_checksum  # noqa: E402
from peview import PeView  # noqa: E402
from readobj import bound_structure_problems, check_against_readobj  # noqa: E402

A = None  # the parsed arguments

def hexbytes(b):
    return " ".join("%02x" % x for x in b)


# What the host prints when its calls reach mirelo.dll: from the codecs of
# the code pages each family follows, not from the module's tables.
MIRELO = {
    "GetUserDefaultLangID": "00000426",
    "GetSystemDefaultLangID": "00000426",
    "GetLocaleInfoA": hexbytes("latviešu".encode("cp1257") + b"\0"),
    # LOCALE_USER_DEFAULT is not a Latvian identifier: refused.
    "GetLocaleInfoA.user_default": "00000000",
    # 0xC2 has a Cyrillic letter's weight (code page 1251 layout), after Latin B.
    "CompareStringA": "00000003",
    "MultiByteToWideChar": "%08x" % (2 << 16 | ord(b"\xc2".decode("cp1257"))),
    "WideCharToMultiByte": hexbytes("ā".encode("cp1257") + b"\0"),
    "CharUpperA": hexbytes(bytes(case_1251(b, True) for b in b"\xb8\xe0")),
    "CharLowerA": hexbytes(bytes(case_1251(b, False) for b in b"\xa8\xc0")),
    "IsCharAlphaA": "ffffffff" if b"\xb8".decode("cp1251").isalpha() else "00000000",
    "CharToOemA": hexbytes(b"\xc0".decode("cp1251").encode("cp866")),
}
# Lines whose system answer under Wine differs from mirelo's; the
# GetLocaleInfoA value of 0x0426 is the same in both.
DIFFERS = [k for k in MIRELO if k != "GetLocaleInfoA"]

# Bound through the bridge (the default), the lines that differ from a
# bind --direct: the default locale is asked as Latvian, and GetACP is a
# Latvian system's.
SLANGUAGE = next(text for item, _, text in LOCALE_VALUES if item == 0x0002)
BRIDGED = dict(MIRELO, **{"GetLocaleInfoA.user_default": "%08x" % (len(SLANGUAGE.encode("cp1257")) + 1),
                          "GetACP": "%08x" % 1257})


def parse(out):
    got = {}
    for l in out.decode().splitlines():
        name, _, rest = l.partition(" ")
        got[name] = rest
    return got


def mirelo(*args, tool=None):
    return subprocess.run([tool or A.tool, *args], capture_output=True)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def resources(data):
    """{(type, name, language): bytes} of the resource tree that a file's
    resource directory names, read as the loader reads it (names as text)."""
    pe = PeView(data)
    root = pe.dirs[2][0]
    found = {}

    def walk(off, path):
        named, ids = struct.unpack_from("<HH", pe.data, pe.off(root + off) + 12)
        for i in range(named + ids):
            name, to = struct.unpack_from("<II", pe.data, pe.off(root + off + 16 + 8 * i))
            if name & 0x80000000:
                s = pe.off(root + (name & 0x7FFFFFFF))
                n = pe.at16(s)
                name = bytes(pe.data[s + 2:s + 2 + 2 * n]).decode("utf-16-le")
            if to & 0x80000000:
                walk(to & 0x7FFFFFFF, path + (name,))
            else:
                rva, size = struct.unpack_from("<II", pe.data, pe.off(root + to))
                found[path + (name,)] = bytes(pe.data[pe.off(rva):pe.off(rva) + size])
    if root:
        walk(0, ())
    return found


def value(result, data=b""):
    """A runtime host's "result: bytes" text."""
    return "%08x:" % result + "".join(" %02x" % b for b in data)


def locale_value(item):
    """mirelo's value of a locale item, from the oracle's text of it, as
    GetLocaleInfoA gives it: its code page 1257 bytes and a zero byte."""
    b = next(text for i, _, text in LOCALE_VALUES if i == item).encode("cp1257") + b"\0"
    return value(len(b), b)


def locale_number(item):
    text = next(text for i, _, text in LOCALE_VALUES if i == item)
    return value(4, struct.pack("<I", int(text, 16 if item in (0x0001, 0x0009) else 10)))


def to_wide_1257(data):
    text = data.decode("cp1257")
    return value(len(text), text.encode("utf-16-le"))


ZERO = value(0)
# The runtime host's lines (runtime_host.c) bound through the bridge and
# bound --direct: mirelo's answer held to the oracle, "system" where the
# call is the system's (the same call answered by kernel32 in the process),
# or what the system answers for Latvian ("latvian") where both agree.
RUNTIME = {
    #  line                           bridged                         --direct
    "GetACP":                        ("%08x" % 1257,                  "system"),
    "oem.to_wide":                   ("system",                       ZERO),
    "oem.to_bytes":                  ("system",                       ZERO),
    "utf8.to_wide":                  ("system",                       ZERO),
    "utf8.to_bytes":                 ("system",                       ZERO),
    "acp_number.to_wide":            (to_wide_1257(b"\xe2\xc2 a"),    ZERO),
    "acp.to_wide":                   (to_wide_1257(b"\xe2\xc2 a"),    to_wide_1257(b"\xe2\xc2 a")),
    "cp1252.to_wide":                ("system",                       ZERO),
    "GetThreadLocale":               ("%08x" % 0x0426,                "system"),
    "GetUserDefaultLCID":            ("%08x" % 0x0426,                "system"),
    "thread.SDECIMAL":               (locale_value(0x000E),           ZERO),
    "thread.SSHORTDATE":             (locale_value(0x001F),           ZERO),
    "thread.SDAYNAME1":              (locale_value(0x002A),           ZERO),
    "user_default.SDECIMAL":         (locale_value(0x000E),           ZERO),
    "no_override.SDECIMAL":          (locale_value(0x000E),           locale_value(0x000E)),
    "number.IDIGITS":                (locale_number(0x0011),          ZERO),
    "number.ILANGUAGE":              (locale_number(0x0001),          ZERO),
    "number.user_default.IMEASURE":  (locale_number(0x000D),          ZERO),
    "english.SDECIMAL":              ("system",                       ZERO),
    "wide.SNATIVELANGNAME":          (value(9, "latviešu\0".encode("utf-16-le")), "system"),
    "wide.english.SLANGUAGE":        ("system",                       "system"),
}
# Lines whose system column asks Latvian where the host asks a default
# locale, so that the two columns can agree bound through the bridge.
SYSTEM_ASKS_LATVIAN = ["user_default.SDECIMAL", "number.user_default.IMEASURE"]
# Lines where the system's own Latvian answer is mirelo's too.
LATVIAN_AGREES = ["no_override.SDECIMAL", "number.IDIGITS", "number.ILANGUAGE", "number.user_default.IMEASURE",
                  "wide.SNATIVELANGNAME"]


class Shape:
    """One host file and how to run it: a program, or a DLL that the
    loader program imports."""

    def __init__(self, name, path, extra=(), is_dll=False):
        self.name, self.path, self.extra, self.is_dll = name, path, list(extra), is_dll

    def run(self, directory, host_file):
        """Runs host_file (a copy of this shape, bound or not) from a
        directory that holds mirelo.dll."""
        if self.is_dll:
            shutil.copy(host_file, os.path.join(directory, os.path.basename(self.path)))
            program = os.path.join(directory, "loader.exe")
            shutil.copy(A.loader, program)
        else:
            program = host_file
        p = subprocess.run([*A.emulator, program], capture_output=True, cwd=directory, timeout=120)
        if p.returncode != 0:
            raise AssertionError("%s exited %d: %s" % (program, p.returncode, p.stderr.decode(errors="replace")))
        return parse(p.stdout)


def shapes(work):
    """Every shape, the edited ones made by shape.py from the built hosts."""
    def shaped(kind, src):
        dst = os.path.join(work, "shape_%s.exe" % kind)
        subprocess.run([sys.executable, os.path.join(HERE, "shape.py"), kind, src, dst], check=True)
        return dst
    return [
        Shape("gnu-ld", A.gnu),
        Shape("lld-link msvc layout", A.msvc),
        Shape("no lookup tables", shaped("no-lookup", A.gnu)),
        Shape("bound imports", shaped("bound", A.msvc)),
        Shape("unused header after the section table", shaped("unused-header", A.gnu)),
        Shape("overlapping raw data", shaped("overlapping-raw", A.msvc)),
        Shape("overlay", shaped("overlay", A.gnu)),
        Shape("signed", shaped("signed", A.msvc), extra=["--strip-signature"]),
        Shape("dll host", A.dll_host, is_dll=True),
    ]


class BoundHosts(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.work = cls.tmp.name
        # The files that the tool reads, copied out of the build first.
        built = os.path.join(cls.work, "built")
        os.makedirs(built)
        for name in ("gnu", "msvc", "dll_host", "runtime", "bridge"):
            setattr(A, name, shutil.copy(getattr(A, name), built))
        shutil.copy(A.dll, os.path.join(cls.work, "mirelo.dll"))
        shutil.copy(A.bridge, os.path.join(cls.work, "mirelo-bridge.dll"))
        cls.shapes = shapes(cls.work)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def bind(self, src, dst, *args):
        # The answers are held to the system's in its own code page;
        # code_page_hosts.py holds what the Latvian one gives.
        p = mirelo("bind", src, "-o", dst, "--keep-code-page", *args)
        self.assertEqual(p.returncode, 0, p.stderr)
        return p

    def imports_agree(self, path, original=None):
        """`mirelo imports` agrees with llvm-readobj on path; a bound
        result of original also has the structure binding promises."""
        if original is not None:
            self.assertEqual(bound_structure_problems(original, path), [], path)
        p = mirelo("imports", "--json", path)
        self.assertEqual(p.returncode, 0, p.stderr)
        report = json.loads(p.stdout)
        self.assertEqual(check_against_readobj(report, path), [], path)
        return report

    def test_every_shape(self):
        left_out = ["GetUserDefaultLangID", "CharUpperA", "CompareStringA"]
        for shape in self.shapes:
            with self.subTest(shape=shape.name):
                base = os.path.join(self.work, shape.name.replace(" ", "_"))
                original = open(shape.path, "rb").read()
                system = shape.run(self.work, shape.path)
                for k in DIFFERS:
                    self.assertNotEqual(system[k], MIRELO[k], "Wine answers %s as mirelo does" % k)
                self.assertFalse(any(u["mirelo"] for u in self.imports_agree(shape.path)["served"]))

                # All seventeen, straight to mirelo.dll.
                self.bind(shape.path, base + ".all", "--direct", *shape.extra)
                got = shape.run(self.work, base + ".all")
                for k, v in MIRELO.items():
                    self.assertEqual(got[k], v, k)
                self.assertEqual(got["GetACP"], system["GetACP"])
                report = self.imports_agree(base + ".all", shape.path)
                self.assertTrue(report["bound_by_mirelo"])
                self.assertTrue(all(u["mirelo"] for u in report["served"] if u["name"] != "GetACP"))

                # By default, through the bridge.
                self.bind(shape.path, base + ".bridged", *shape.extra)
                got = shape.run(self.work, base + ".bridged")
                for k, v in BRIDGED.items():
                    self.assertEqual(got[k], v, k)
                report = self.imports_agree(base + ".bridged", shape.path)
                self.assertTrue(all(u["mirelo"] for u in report["served"]))

                # Some left with the system; bound over the first result,
                # which starts again from the original.
                self.bind(base + ".all", base + ".some", "--direct", "--except", ",".join(left_out), *shape.extra)
                self.bind(shape.path, base + ".fresh", "--direct", "--except", ",".join(left_out), *shape.extra)
                self.assertEqual(open(base + ".some", "rb").read(), open(base + ".fresh", "rb").read())
                got = shape.run(self.work, base + ".some")
                for k, v in MIRELO.items():
                    self.assertEqual(got[k], system[k] if k in left_out else v, k)
                self.imports_agree(base + ".some", shape.path)

                for bound in (base + ".all", base + ".bridged", base + ".some"):
                    p = mirelo("unbind", bound, "-o", base + ".orig")
                    self.assertEqual(p.returncode, 0, p.stderr)
                    self.assertEqual(open(base + ".orig", "rb").read(), original)

    def run_runtime_host(self, path, cwd=None):
        p = subprocess.run([*A.emulator, path], capture_output=True, cwd=cwd or self.work, timeout=120)
        self.assertEqual(p.returncode, 0, p.stderr)
        lines = {}
        for l in p.stdout.decode().splitlines():
            name, _, rest = l.partition(" ")
            lines[name] = tuple(part.strip() for part in rest.split("|"))
        self.assertEqual(sorted(lines), sorted(RUNTIME))
        return lines

    def test_a_runtime_host_bound_both_ways(self):
        plain = self.run_runtime_host(A.runtime)
        for name, (answer, system) in plain.items():
            if name not in SYSTEM_ASKS_LATVIAN:
                self.assertEqual(answer, system, name)
        for name in LATVIAN_AGREES:  # the oracle's values are Wine's own for Latvian there
            self.assertEqual(plain[name][1], RUNTIME[name][0], name)
        for column, options in ((0, []), (1, ["--direct"])):
            with self.subTest(options=options):
                bound = os.path.join(self.work, "runtime%d.exe" % column)
                self.bind(A.runtime, bound, *options)
                got = self.run_runtime_host(bound)
                for name, want in RUNTIME.items():
                    answer, system = got[name]
                    self.assertEqual(answer, system if want[column] == "system" else want[column], name)

    def test_dlls_named_by_their_paths(self):
        # The host runs from a folder without the DLLs; they stand only in
        # the folder that --dll-dir names (Wine's Z: is the root).
        dlls, elsewhere = os.path.join(self.work, "dlls"), os.path.join(self.work, "elsewhere")
        os.makedirs(dlls)
        os.makedirs(elsewhere)
        for dll in (A.dll, A.bridge):
            shutil.copy(dll, dlls)
        windows_dir = "Z:" + os.path.abspath(dlls).replace("/", "\\")
        for column, options in ((0, []), (1, ["--direct"])):
            with self.subTest(options=options):
                bound = os.path.join(elsewhere, "runtime%d.exe" % column)
                p = self.bind(A.runtime, bound, "--dll-dir", windows_dir, *options)
                self.assertIn("in " + windows_dir + ", by the paths it names", p.stdout.decode())
                self.assertNotIn("beside", p.stderr.decode())
                got = self.run_runtime_host(bound, cwd=elsewhere)
                for name, want in RUNTIME.items():
                    answer, system = got[name]
                    self.assertEqual(answer, system if want[column] == "system" else want[column], name)
                p = mirelo("unbind", bound, "-o", bound + ".orig")
                self.assertEqual(p.returncode, 0, p.stderr)
                self.assertEqual(open(bound + ".orig", "rb").read(), open(A.runtime, "rb").read())
        p = mirelo("bind", A.runtime, "-o", os.path.join(elsewhere, "x.exe"), "--dll-dir", "dlls")
        self.assertEqual(p.returncode, 2)
        self.assertIn("is not an absolute Windows folder", p.stderr.decode())

    def test_the_bridge_is_never_bound(self):
        # Its imports of the system's conversions would resolve to itself.
        out = os.path.join(self.work, "bridge.bound")
        p = mirelo("bind", A.bridge, "-o", out)
        self.assertEqual(p.returncode, 1)
        self.assertIn("mirelo-bridge.dll is mirelo's own DLL and is never bound", p.stderr.decode())
        self.assertFalse(os.path.exists(out))

    def test_overlay_stays_at_its_offset(self):
        shape = next(s for s in self.shapes if s.name == "overlay")
        original = open(shape.path, "rb").read()
        out = os.path.join(self.work, "overlay.bound")
        self.bind(shape.path, out)
        bound = open(out, "rb").read()
        self.assertEqual(bound[len(original) - 3001:len(original)], original[-3001:])

    def test_a_program_gets_the_code_page_in_its_resources(self):
        # mirelo.exe, a program with resources of its own (an icon and a
        # version), bound as a user binds a program: the tree that its
        # resource directory now names holds each of its resources where
        # it was, and a process manifest that asks for lv-LV; a DLL keeps
        # its resources; unbind gives both back.
        program = shutil.copy(A.exe, os.path.join(self.work, "program.exe"))
        out = os.path.join(self.work, "program.bound")
        p = mirelo("bind", program, "-o", out)
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertIn("code page 1257", p.stdout.decode())
        before, after = resources(read(program)), resources(read(out))
        self.assertEqual({k: v for k, v in after.items() if k[0] != 24}, before)
        self.assertGreaterEqual(len(before), 3)
        manifest = after[(24, 1, 0)]
        self.assertIn(b'<activeCodePage xmlns="http://schemas.microsoft.com/SMI/2019/WindowsSettings">lv-LV'
                      b'</activeCodePage>', manifest)
        self.assertTrue(manifest.startswith(b"<?xml"))
        self.assertEqual(mirelo("unbind", out, "-o", out).returncode, 0)
        self.assertEqual(read(out), read(program))
        dll = os.path.join(self.work, "dll.bound")
        self.assertEqual(mirelo("bind", A.dll_host, "-o", dll).returncode, 0)
        self.assertEqual(PeView(read(dll)).dirs[2], PeView(read(A.dll_host)).dirs[2])
        # --keep-code-page leaves the program's tree as it is.
        self.assertEqual(mirelo("bind", program, "-o", out, "--keep-code-page").returncode, 0)
        self.assertEqual(PeView(read(out)).dirs[2], PeView(read(program)).dirs[2])

    def test_signed_host(self):
        shape = next(s for s in self.shapes if s.name == "signed")
        out = os.path.join(self.work, "signed.bound")
        p = mirelo("bind", shape.path, "-o", out)
        self.assertEqual(p.returncode, 1)
        self.assertIn("--strip-signature", p.stderr.decode())
        self.assertFalse(os.path.exists(out))
        p = self.bind(shape.path, out, "--strip-signature")
        self.assertIn("signature is gone", p.stderr.decode())
        data = open(out, "rb").read()
        nt = struct.unpack_from("<I", data, 0x3C)[0]
        self.assertEqual(struct.unpack_from("<II", data, nt + 24 + 96 + 8 * 4), (0, 0))
        stored = struct.unpack_from("<I", data, nt + 24 + 64)[0]
        self.assertNotEqual(stored, 0)
        self.assertEqual(stored, pe_checksum(data))

    def test_windows_tool_names_a_missing_dll_by_one_kind_of_path(self):
        with tempfile.TemporaryDirectory() as d:
            out = "Z:" + os.path.join(d, "host.exe").replace("/", "\\")
            p = subprocess.run([*A.emulator, A.exe, "bind", A.gnu, "-o", out, "--only", "CharUpperA"], capture_output=True)
            self.assertEqual(p.returncode, 0, p.stderr)
            warning = p.stderr.decode()
            self.assertIn("no mirelo.dll beside %s (%s\\mirelo.dll)" % (out, out.rsplit("\\", 1)[0]), warning)

    def test_windows_tool_writes_the_same_bytes(self):
        native, windows = os.path.join(self.work, "native.exe"), os.path.join(self.work, "windows.exe")
        # With the code page's resources, which both give the program.
        self.assertEqual(mirelo("bind", A.gnu, "-o", native, "--only", "CompareStringA,CharUpperA").returncode, 0)
        p = subprocess.run([*A.emulator, A.exe, "bind", A.gnu, "-o", windows, "--only", "CompareStringA,CharUpperA"],
                           capture_output=True)
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertEqual(open(windows, "rb").read(), open(native, "rb").read())
        p = subprocess.run([*A.emulator, A.exe, "unbind", windows, "-o", windows], capture_output=True)
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertEqual(open(windows, "rb").read(), open(A.gnu, "rb").read())
        p = subprocess.run([*A.emulator, A.exe, "--version"], capture_output=True)
        self.assertEqual(p.stdout.replace(b"\r\n", b"\n"), mirelo("--version").stdout)
        p = subprocess.run([*A.emulator, A.exe, "imports", "--json", A.gnu], capture_output=True)
        self.assertEqual(json.loads(p.stdout)["served"], json.loads(mirelo("imports", "--json", A.gnu).stdout)["served"])
        p = subprocess.run([*A.emulator, A.exe, "unbind", A.gnu, "-o", windows], capture_output=True)
        self.assertEqual(p.returncode, 1)
        self.assertIn("not bound by mirelo", p.stderr.decode())

    def test_where_mirelo_dll_must_stand(self):
        with tempfile.TemporaryDirectory() as d:
            out = os.path.join(d, "host.exe")
            p = self.bind(A.gnu, out, "--only", "CharUpperA")
            self.assertIn("no mirelo.dll beside %s (%s): it must stand there or on the DLL search path"
                          % (out, os.path.join(d, "mirelo.dll")), p.stderr.decode())
            self.assertNotIn("mirelo-bridge.dll", p.stdout.decode() + p.stderr.decode())
            shutil.copy(A.dll, os.path.join(d, "mirelo.dll"))
            p = self.bind(A.gnu, out, "--only", "CharUpperA,MultiByteToWideChar")
            self.assertNotIn("must stand", p.stdout.decode())
            self.assertNotIn("no mirelo.dll beside", p.stderr.decode())
            self.assertIn("no mirelo-bridge.dll beside", p.stderr.decode())
            self.assertNotIn("code pages 0 and 1257", p.stderr.decode())
            p = self.bind(A.gnu, out, "--direct", "--only", "CharUpperA,MultiByteToWideChar")
            self.assertIn("code pages 0 and 1257 only", p.stderr.decode())
            self.assertNotIn("bridge.dll beside", p.stderr.decode())


if __name__ == "__main__":
    ap = argparse.ArgumentParser()
    for opt in ("--tool", "--exe", "--dll", "--bridge", "--gnu", "--msvc", "--dll-host", "--loader", "--runtime"):
        ap.add_argument(opt, required=True)
    ap.add_argument("emulator", nargs="+")
    A, rest = ap.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=1)
