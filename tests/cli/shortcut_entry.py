#!/usr/bin/env python3
"""`mirelo shortcut` of the native tool: a desktop entry that
desktop-file-validate passes, whose Exec line, read back by the rules that
a desktop reads it with (the string value unescaped, then split by the Exec
quoting rules, "%%" a percent sign), is exactly this mirelo, "run", the run
options, the program's absolute path and its arguments: blanks, quotes,
backslashes, $, `, %, newlines and non-ASCII among them. gio launch, where
it is there, starts the same words. The desktop is XDG_DESKTOP_DIR of
user-dirs.dirs, else ~/Desktop; the menu, ${XDG_DATA_HOME:-~/.local/share}
/applications. A file that is there is kept without -f; bad input is one
line, and nothing is written.

The entry's Icon is the program's own, an icon file in
${XDG_DATA_HOME:-~/.local/share}/icons/mirelo, one for each entry, which
goes when its entry is replaced: its images, read back by this script's
own reading of the icon file, are the program's icon group and images as
llvm-readobj reads them (Wine's programs), or, with --own-icon, the .ico
file that mirelo.exe's icon was built from, byte for byte. A program
without an icon, or with a broken one, gets an entry without Icon and one
line that says so.

usage: shortcut_entry.py PATH_TO_MIRELO [--own-icon MIRELO_EXE ICO]
"""
import json
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile
import struct
import time
import unittest

MIRELO = None
OWN_ICON = None  # (mirelo.exe, the .ico file of its icon)
WINE_PE = "/usr/lib/i386-linux-gnu/wine/i386-windows"
READOBJ = shutil.which("llvm-readobj") or shutil.which("llvm-readobj-14") or "llvm-readobj"
NO_ICON_NOTE = "the shortcut has none"

HARD_ARGS = ["a b", 'say "hi"', "back\\slash\\", "$HOME", "`id`", "100%", "%f", "", "ā Š", "tab\tx", "new\nline",
             " lead", "it's", "a;b|c&d", "~", "#x", "(y)", "*?", "<>", "="]
RESERVED = set(" \t\n\"'\\><~|&;$*?#()`")


def unescape(value):
    """A string value of a desktop entry, its escapes undone."""
    out, i = "", 0
    while i < len(value):
        if value[i] == "\\" and i + 1 < len(value):
            out += {"s": " ", "n": "\n", "t": "\t", "r": "\r", "\\": "\\"}[value[i + 1]]
            i += 2
        else:
            out += value[i]
            i += 1
    return out


def split_exec(line):
    """The words of an Exec value (unescaped), by the entry's quoting rules:
    a reserved character only inside double quotes, where '"', '`', '$'
    and '\\' follow a backslash; '%%' is '%', and no other field code may
    stand."""
    words, i, n = [], 0, len(line)
    while i < n:
        if line[i] == " ":
            i += 1
            continue
        word = ""
        if line[i] == '"':
            i += 1
            while line[i] != '"':
                if line[i] == "\\":
                    assert line[i + 1] in '"`$\\', line[i:]
                    i += 1
                word += line[i]
                i += 1
            i += 1
            assert i == n or line[i] == " ", line[i:]
        else:
            while i < n and line[i] != " ":
                assert line[i] not in RESERVED, line[i:]
                word += line[i]
                i += 1
        # Field codes: "%%" is a percent sign, and there is no other.
        plain, k = "", 0
        while k < len(word):
            if word[k] == "%":
                assert word[k + 1:k + 2] == "%", word
                k += 1
            plain += word[k]
            k += 1
        words.append(plain)
    return words


def read_entry(path):
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    assert lines[0] == "[Desktop Entry]", lines
    return {k: unescape(v) for k, v in (l.split("=", 1) for l in lines[1:])}


def resources(path):
    """{(type, name, language): (data RVA, data)} of a PE file as
    llvm-readobj dumps its resources, in the tree's order; ids as ints,
    names as text."""
    out = subprocess.run([READOBJ, "--coff-resources", path], capture_output=True, text=True, check=True).stdout
    found, where, data = {}, {}, None
    for line in out.splitlines():
        m = re.match(r"\s*(Type|Name|Language): (.*) \[$", line)
        if m:
            ident = re.search(r"\(ID (\d+)\)$", m.group(2))
            where[m.group(1)] = int(ident.group(1)) if ident else m.group(2)
        elif re.match(r"\s*DataRVA: ", line):
            where["rva"] = int(line.split(":")[1], 16)
        elif re.match(r"\s*Data \($", line):
            data = b""
        elif data is not None and re.match(r"\s*\)$", line):
            found[(where["Type"], where["Name"], where["Language"])] = (where["rva"], data)
            data = None
        elif data is not None:
            data += bytes.fromhex("".join(line.split("|")[0].split(":", 1)[1].split()))
    return found


def icon_group(path):
    """The icon file that the first icon group of a PE file makes, by
    llvm-readobj's reading: [(the entry's first 8 bytes, image)]."""
    res = resources(path)
    first = next(d for (t, _, _), (_, d) in res.items() if t == 14)
    reserved, kind, count = struct.unpack_from("<HHH", first)
    assert (reserved, kind) == (0, 1), first[:6]
    images = []
    for i in range(count):
        entry = first[6 + 14 * i:6 + 14 * (i + 1)]
        (ident,) = struct.unpack_from("<H", entry, 12)
        image = next(d for (t, n, _), (_, d) in res.items() if t == 3 and n == ident)
        images.append((entry[:8], image))
    return images


def read_ico(path):
    """An icon file as a reader of the format takes it: [(the entry's first
    8 bytes, image)], each image within the file, none overlapping."""
    with open(path, "rb") as f:
        b = f.read()
    reserved, kind, count = struct.unpack_from("<HHH", b)
    assert (reserved, kind) == (0, 1) and count > 0, b[:6]
    images, taken = [], []
    for i in range(count):
        entry = b[6 + 16 * i:6 + 16 * (i + 1)]
        size, offset = struct.unpack_from("<II", entry, 8)
        assert offset >= 6 + 16 * count and offset + size <= len(b), (i, offset, size, len(b))
        assert all(offset + size <= o or o + s <= offset for o, s in taken), (i, offset, size)
        taken.append((offset, size))
        images.append((entry[:8], b[offset:offset + size]))
    return images


def read_file(path):
    with open(path, "rb") as f:
        return f.read()


def rva_to_offset(b, rva):
    """Where an RVA stands in a PE file, by its section table."""
    (nt,) = struct.unpack_from("<I", b, 0x3C)
    sections, optional_size = struct.unpack_from("<H12xH", b, nt + 6)
    table = nt + 24 + optional_size
    for i in range(sections):
        vsize, va, raw_size, raw = struct.unpack_from("<IIII", b, table + 40 * i + 8)
        if va <= rva < va + max(vsize, raw_size):
            return raw + rva - va
    raise ValueError("RVA %#x in no section" % rva)


class ShortcutEntry(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.home = os.path.join(self.tmp.name, "home")
        os.makedirs(self.home)
        self.folder = os.path.join(self.tmp.name, "Mana programma ā Š")
        os.makedirs(self.folder)
        # A program with an icon: a copy of one of Wine's.
        self.program = os.path.join(self.folder, "app.exe")
        shutil.copyfile(os.path.join(WINE_PE, "notepad.exe"), self.program)
        self.env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_")}
        self.env.update(HOME=self.home, LANG="C.UTF-8")
        self.icons = os.path.join(self.home, ".local", "share", "icons", "mirelo")

    def tearDown(self):
        self.tmp.cleanup()

    def shortcut(self, *args, env=None, cwd=None):
        return subprocess.run([MIRELO, "shortcut", *args], capture_output=True, env=env or self.env,
                              cwd=cwd or self.tmp.name, timeout=60)

    def written(self, p, note=None):
        """The entry that `p` wrote, desktop-file-validate's clean; with
        `note`, the one line that says why it has no icon names it."""
        if note is None:
            self.assertEqual((p.returncode, p.stderr), (0, b""), p.stderr)
        else:
            err = p.stderr.decode()
            self.assertEqual((p.returncode, len(err.splitlines())), (0, 1), err)
            self.assertIn(note, err)
            self.assertIn(NO_ICON_NOTE, err)
        path = p.stdout.decode().rstrip("\n")
        v = subprocess.run(["desktop-file-validate", path], capture_output=True)
        self.assertEqual((v.returncode, v.stdout, v.stderr), (0, b"", b""), path)
        return path

    def refused(self, p, code, words):
        err = p.stderr.decode()
        self.assertEqual((p.returncode, len(err.splitlines()), p.stdout), (code, 1, b""), err)
        self.assertIn(words, err)

    def test_the_exec_line_gives_the_words_back(self):
        options = ["--only=CompareStringA,LCMapStringA", "--host-only", "--keep-code-page"]
        out = os.path.join(self.tmp.name, "a b.desktop")
        # The program named relatively, from its folder.
        path = self.written(self.shortcut("-o", out, *options, "--trace=t r.txt", "app.exe", *HARD_ARGS,
                                          cwd=self.folder))
        entry = read_entry(path)
        trace = os.path.join(self.folder, "t r.txt")
        self.assertEqual(split_exec(entry["Exec"]),
                         [os.path.realpath(MIRELO), "run", *options, "--trace=" + trace, self.program, *HARD_ARGS])
        self.assertEqual({k: entry[k] for k in ("Type", "Name", "Path", "Terminal")},
                         {"Type": "Application", "Name": "app (Latvian)", "Path": self.folder, "Terminal": "false"})
        if shutil.which("gio"):
            self.launched_by_gio(path)

    def launched_by_gio(self, path):
        """gio's own reading of the entry: the same words, with a recorder
        in this mirelo's place."""
        recorder = os.path.join(self.tmp.name, "recorder")
        record = os.path.join(self.tmp.name, "record.json")
        with open(recorder, "w") as f:
            f.write("#!%s\nimport json, os, sys\njson.dump([os.getcwd()] + sys.argv[1:], open(%r, 'w'))\n"
                    % (sys.executable, record))
        os.chmod(recorder, 0o755)
        with open(path, encoding="utf-8") as f:
            text = f.read()
        self.assertIn("Exec=" + os.path.realpath(MIRELO) + " ", text)
        copy = os.path.join(self.tmp.name, "for-gio.desktop")
        with open(copy, "w", encoding="utf-8") as f:
            f.write(text.replace("Exec=" + os.path.realpath(MIRELO) + " ", "Exec=" + recorder + " "))
        p = subprocess.run(["gio", "launch", copy], capture_output=True, env=self.env, timeout=60)
        self.assertEqual(p.returncode, 0, p.stderr)
        for _ in range(300):
            if os.path.exists(record) and os.path.getsize(record) > 0:
                break
            time.sleep(0.1)
        time.sleep(0.2)
        with open(record, encoding="utf-8") as f:
            got = json.load(f)
        self.assertEqual(got, [self.folder] + split_exec(read_entry(copy)["Exec"])[1:])

    def test_places(self):
        config = os.path.join(self.tmp.name, "config")
        data = os.path.join(self.tmp.name, "data")
        desktop = os.path.join(self.home, "Darbvirsma ā")
        os.makedirs(config)
        with open(os.path.join(config, "user-dirs.dirs"), "w", encoding="utf-8") as f:
            f.write('# written by xdg-user-dirs-update\nXDG_DOCUMENTS_DIR="$HOME/Docs"\nXDG_DESKTOP_DIR="$HOME/Darbvirsma ā"\n')
        os.makedirs(desktop)
        os.makedirs(os.path.join(self.home, "Desktop"))
        with_config = dict(self.env, XDG_CONFIG_HOME=config)
        with_data = dict(self.env, XDG_DATA_HOME=data)
        name = "app (Latvian).desktop"
        for args, env, where, mode in (
            ([], with_config, os.path.join(desktop, name), 0o755),
            (["--desktop"], with_config, os.path.join(desktop, name), 0o755),
            (["--desktop"], self.env, os.path.join(self.home, "Desktop", name), 0o755),
            (["--start-menu"], with_data, os.path.join(data, "applications", name), 0o644),
            (["--start-menu", "--name", "Mana: ā"], self.env,
             os.path.join(self.home, ".local", "share", "applications", "Mana: ā.desktop"), 0o644),
        ):
            with self.subTest(args=args, env=sorted(set(env) - set(self.env))):
                self.assertEqual(self.written(self.shortcut(*args, self.program, env=env)), where)
                self.assertEqual(stat.S_IMODE(os.stat(where).st_mode), mode)
                os.remove(where)
        # No desktop folder: refused, nothing made.
        os.rmdir(os.path.join(self.home, "Desktop"))
        self.refused(self.shortcut(self.program), 1, "no desktop folder")

    def test_force_and_the_refusal(self):
        out = os.path.join(self.tmp.name, "kept.desktop")
        self.written(self.shortcut("-o", out, self.program, "first"))
        with open(out, "rb") as f:
            before = f.read()
        self.refused(self.shortcut("-o", out, self.program, "second"), 1, "is there already: -f replaces it")
        with open(out, "rb") as f:
            self.assertEqual(f.read(), before)
        for force in ("-f", "--force"):
            self.written(self.shortcut(force, "-o", out, self.program, force))
            self.assertEqual(split_exec(read_entry(out)["Exec"])[-1], force)
        self.assertEqual([f for f in os.listdir(self.tmp.name) if f.startswith("kept")], ["kept.desktop"])

    def test_bad_input_writes_nothing(self):
        out = os.path.join(self.tmp.name, "never.desktop")
        plain = os.path.join(self.folder, "plain.exe")  # no icon: a refusal is still one line
        with open(plain, "wb") as f:
            f.write(b"MZ")
        for args, code, words in (
            ([], 2, "takes a PROGRAM"),
            (["-o", out], 2, "takes a PROGRAM"),
            (["--desktop", "--start-menu", self.program], 2, "takes one of --desktop"),
            (["--start-menu", "-o", out, self.program], 2, "takes one of --desktop"),
            (["-o", "-", self.program], 2, "not standard output"),
            (["-o", out[:-len(".desktop")] + ".lnk", self.program], 2, "a PATH that ends in .desktop"),
            (["-o", out[:-len(".desktop")], self.program], 2, "a PATH that ends in .desktop"),
            (["--no-such", self.program], 2, "unknown option '--no-such'"),
            (["-o", out, os.path.join(self.folder, "missing.exe")], 1, "no such program file"),
            (["-o", out, self.folder], 1, "no such program file"),
            (["-o", out, "--name", "", self.program], 1, "cannot be ''"),
            (["-o", out, "--name", "..", self.program], 1, "cannot be '..'"),
            (["-o", out, "--name", "a/b", self.program], 1, "cannot hold '/'"),
            (["-o", out, "--name", "a\nb", self.program], 1, "control character"),
            (["-o", os.path.join(self.tmp.name, "no folder", "x.desktop"), self.program], 1, "cannot write"),
            (["-o", os.path.join(self.tmp.name, "no folder", "x.desktop"), plain], 1, "cannot write"),
            (["-o", out, "--dll-dir", "dlls", self.program], 1, "--dll-dir takes a Windows folder's full path"),
            (["-o", out, "--dll-dir", "/usr/share/mirelo", self.program], 1, "--dll-dir takes a Windows folder's"),
            (["-o", out, "--dll-dir", "Z:", self.program], 1, "--dll-dir takes a Windows folder's full path"),
        ):
            with self.subTest(args=args):
                before = sorted(os.listdir(self.tmp.name))
                self.refused(self.shortcut(*args), code, words)
                self.assertEqual(sorted(os.listdir(self.tmp.name)), before)
                self.assertFalse(os.path.exists(self.icons))
        # The other side of the limits: '\\', ':' and '.' are a Linux file's,
        # and --dll-dir a Windows folder's full path, kept as it is.
        p = self.written(self.shortcut("-o", out, "--name", "a\\b: .c", self.program))
        self.assertEqual(read_entry(p)["Name"], "a\\b: .c")
        for folder in ("Z:\\usr\\share\\mirelo", "c:/mirelo", "\\\\server\\share"):
            p = self.written(self.shortcut("-f", "-o", out, "--dll-dir", folder, self.program))
            self.assertEqual(split_exec(read_entry(p)["Exec"])[2], "--dll-dir=" + folder)

    def icon_of(self, entry):
        """The icon file that an entry names: an absolute path, written."""
        icon = read_entry(entry)["Icon"]
        self.assertTrue(os.path.isabs(icon) and os.path.isfile(icon), icon)
        self.assertEqual(stat.S_IMODE(os.stat(icon).st_mode), 0o644)
        return icon

    def test_the_programs_own_icon(self):
        data = os.path.join(self.tmp.name, "data ā \\n")  # the Icon value escaped as string values are
        out = os.path.join(self.tmp.name, "a b.desktop")
        for env, folder in ((self.env, self.icons),
                            (dict(self.env, XDG_DATA_HOME=data), os.path.join(data, "icons", "mirelo"))):
            # Replaced with -f: the same file, the new program's icon.
            for name in ("notepad.exe", "winemine.exe"):
                with self.subTest(name=name, folder=folder):
                    program = os.path.join(self.folder, name)
                    shutil.copyfile(os.path.join(WINE_PE, name), program)
                    icon = self.icon_of(self.written(self.shortcut("-f", "-o", out, program, env=env)))
                    self.assertEqual(os.path.dirname(icon), folder)
                    self.assertEqual(read_ico(icon), icon_group(program))
                    self.assertEqual(os.listdir(folder), [os.path.basename(icon)])

    def test_each_entry_its_own_icon(self):
        os.makedirs(os.path.join(self.home, "Desktop"))
        os.makedirs(os.path.join(self.tmp.name, "sub"))
        out = os.path.join(self.tmp.name, "x.desktop")
        icons = [self.icon_of(self.written(self.shortcut(*args, self.program)))
                 for args in (["--desktop"], ["--start-menu"], ["-o", out],
                              ["-o", os.path.join(self.tmp.name, "sub", "x.desktop")])]
        self.assertEqual(len(set(icons)), len(icons), icons)
        # A shortcut that is kept keeps its icon; one replaced by the
        # shortcut of a program without an icon loses it.
        before = read_file(icons[2])
        other = os.path.join(self.folder, "winemine.exe")
        shutil.copyfile(os.path.join(WINE_PE, "winemine.exe"), other)
        self.refused(self.shortcut("-o", out, other), 1, "is there already: -f replaces it")
        self.assertEqual(read_file(icons[2]), before)
        plain = os.path.join(self.folder, "ping.exe")
        shutil.copyfile(os.path.join(WINE_PE, "ping.exe"), plain)
        self.assertNotIn("Icon", read_entry(self.written(self.shortcut("-f", "-o", out, plain), "has no icon")))
        self.assertEqual(sorted(os.listdir(self.icons)), sorted(os.path.basename(i) for i in icons[:2] + icons[3:]))

    def test_no_icon_or_a_broken_one(self):
        good = read_file(self.program)
        res = resources(self.program)
        group_rva, group = next(v for (t, _, _), v in res.items() if t == 14)
        (count,) = struct.unpack_from("<H", group, 4)
        (first_id,) = struct.unpack_from("<H", group, 6 + 12)
        image_rva, image = res[next(k for k in res if k[0] == 3 and k[1] == first_id)]

        def edited(*edits):
            b = bytearray(good)
            for at, fmt, value in edits:
                struct.pack_into(fmt, b, at, value)
            return bytes(b)

        def data_entry(rva, data):
            """Where the data entry (RVA, size) of a resource stands."""
            key = struct.pack("<II", rva, len(data))
            self.assertEqual(good.count(key), 1)
            return good.find(key)

        group_at = rva_to_offset(good, group_rva)
        cases = (
            ("a file that is no PE file", b"MZ", "its icon cannot be read: not a PE file"),
            ("a program without resources", read_file(os.path.join(WINE_PE, "ping.exe")), "it has no icon"),
            ("a group a byte shorter than its entries",
             edited((data_entry(group_rva, group) + 4, "<I", 6 + 14 * count - 1)), "shorter than its"),
            ("a group that names an image that is not there", edited((group_at + 6 + 12, "<H", 0xFFFF)),
             "icon image 65535, which is not there"),
            ("an image past the file", edited((data_entry(image_rva, image) + 4, "<I", 0x7FFFFFF0)),
             "icon image at RVA"),
            ("a group past the file", edited((data_entry(group_rva, group), "<I", 0x7FFFFFF0)), "icon group at RVA"),
        )
        out = os.path.join(self.tmp.name, "n.desktop")
        for why, program, words in cases:
            with self.subTest(why):
                with open(self.program, "wb") as f:
                    f.write(program)
                entry = read_entry(self.written(self.shortcut("-f", "-o", out, self.program), words))
                self.assertNotIn("Icon", entry)
                self.assertFalse(os.path.exists(self.icons) and os.listdir(self.icons))

    @unittest.skipUnless(OWN_ICON or "--own-icon" in sys.argv, "mirelo.exe is the win32 build's")
    def test_mirelo_exes_icon_is_its_ico_file(self):
        exe, ico = OWN_ICON
        program = os.path.join(self.folder, "mirelo.exe")
        shutil.copyfile(exe, program)
        got = read_ico(self.icon_of(self.written(self.shortcut("-o", os.path.join(self.tmp.name, "m.desktop"),
                                                               program))))
        # The entries and the images, byte for byte.
        self.assertEqual(got, read_ico(ico))


if __name__ == "__main__":
    MIRELO = os.path.abspath(sys.argv[1])
    tests = []
    if "--own-icon" in sys.argv:
        at = sys.argv.index("--own-icon")
        OWN_ICON = (sys.argv[at + 1], sys.argv[at + 2])
        tests = ["ShortcutEntry.test_mirelo_exes_icon_is_its_ico_file"]
    unittest.main(argv=sys.argv[:1] + tests, verbosity=2)
