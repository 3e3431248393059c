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

usage: shortcut_entry.py PATH_TO_MIRELO
"""
import json
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import time
import unittest

MIRELO = None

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


class ShortcutEntry(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.home = os.path.join(self.tmp.name, "home")
        os.makedirs(self.home)
        self.folder = os.path.join(self.tmp.name, "Mana programma ā Š")
        os.makedirs(self.folder)
        self.program = os.path.join(self.folder, "app.exe")
        with open(self.program, "wb") as f:
            f.write(b"MZ")
        self.env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_")}
        self.env.update(HOME=self.home, LANG="C.UTF-8")

    def tearDown(self):
        self.tmp.cleanup()

    def shortcut(self, *args, env=None, cwd=None):
        return subprocess.run([MIRELO, "shortcut", *args], capture_output=True, env=env or self.env,
                              cwd=cwd or self.tmp.name, timeout=60)

    def written(self, p):
        self.assertEqual((p.returncode, p.stderr), (0, b""), p.stderr)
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
        for args, code, words in (
            ([], 2, "takes a PROGRAM"),
            (["-o", out], 2, "takes a PROGRAM"),
            (["--desktop", "--start-menu", self.program], 2, "takes one of --desktop"),
            (["--start-menu", "-o", out, self.program], 2, "takes one of --desktop"),
            (["-o", "-", self.program], 2, "not standard output"),
            (["--no-such", self.program], 2, "unknown option '--no-such'"),
            (["-o", out, os.path.join(self.folder, "missing.exe")], 1, "no such program file"),
            (["-o", out, self.folder], 1, "no such program file"),
            (["-o", out, "--name", "", self.program], 1, "cannot be ''"),
            (["-o", out, "--name", "..", self.program], 1, "cannot be '..'"),
            (["-o", out, "--name", "a/b", self.program], 1, "cannot hold '/'"),
            (["-o", out, "--name", "a\nb", self.program], 1, "control character"),
            (["-o", os.path.join(self.tmp.name, "no folder", "x.desktop"), self.program], 1, "cannot write"),
            (["-o", out, "--dll-dir", "dlls", self.program], 1, "--dll-dir takes a Windows folder's full path"),
            (["-o", out, "--dll-dir", "/usr/share/mirelo", self.program], 1, "--dll-dir takes a Windows folder's"),
            (["-o", out, "--dll-dir", "Z:", self.program], 1, "--dll-dir takes a Windows folder's full path"),
        ):
            with self.subTest(args=args):
                before = sorted(os.listdir(self.tmp.name))
                self.refused(self.shortcut(*args), code, words)
                self.assertEqual(sorted(os.listdir(self.tmp.name)), before)
        # The other side of the limits: '\\', ':' and '.' are a Linux file's,
        # and --dll-dir a Windows folder's full path, kept as it is.
        p = self.written(self.shortcut("-o", out, "--name", "a\\b: .c", self.program))
        self.assertEqual(read_entry(p)["Name"], "a\\b: .c")
        for folder in ("Z:\\usr\\share\\mirelo", "c:/mirelo", "\\\\server\\share"):
            p = self.written(self.shortcut("-f", "-o", out, "--dll-dir", folder, self.program))
            self.assertEqual(split_exec(read_entry(p)["Exec"])[2], "--dll-dir=" + folder)


if __name__ == "__main__":
    MIRELO = os.path.abspath(sys.argv[1])
    unittest.main(argv=sys.argv[:1], verbosity=2)
