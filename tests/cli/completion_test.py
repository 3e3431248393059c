#!/usr/bin/env python3
"""The bash completion that the build writes from the tool's tables, as it
is installed (`cmake --install` of the build into a scratch folder), run
in `bash --norc --noprofile`, where none of the bash-completion package's
helpers are loaded: COMP_WORDS, COMP_CWORD, COMP_LINE and COMP_POINT set
as bash sets them (words split at COMP_WORDBREAKS), _mirelo called, and
COMPREPLY read back. Commands, options, values and operands complete as a
table of cases says; and, held to the tool's own help rather than to the
tables, every command of `mirelo --help` is offered, and after
`mirelo CMD -` every option that `mirelo CMD --help` shows and no other,
its value completed as a file where the help names a FILE.

usage: completion_test.py BUILD_DIR
"""
import os
import re
import shlex
import subprocess
import sys
import tempfile
import unittest

BUILD = None
BREAKS = "\"'><=;|&(:"  # bash's default COMP_WORDBREAKS, less the blanks
FILES = ["alpha.txt", "my file.txt", "--host.txt", "\u0101lpha.txt"]
FOLDERS = ["adir"]


def bash_words(line, breaks):
    """line split into words as bash splits it for completion: at unquoted
    blanks, and around each run of the word-break characters = and : (the
    others are the shell's own syntax, never in these lines)."""
    words, word, quote, i = [], "", None, 0
    while i < len(line):
        c = line[i]
        if quote:
            quote = None if c == quote else quote
        elif c == "\\" and i + 1 < len(line):
            word, i, c = word + c, i + 1, line[i + 1]
        elif c in "'\"":
            quote = c
        elif c == " ":
            if word:
                words.append(word)
            word, i = "", i + 1
            continue
        elif c in breaks and c in "=:":
            if word and word[-1] not in breaks:
                words.append(word)
                word = ""
        elif word and word[-1] in breaks and word[-1] in "=:":
            words.append(word)
            word = ""
        word += c
        i += 1
    return words + [word]


class Completion(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        root = os.path.join(cls.tmp.name, "root")
        subprocess.run(["cmake", "--install", BUILD, "--prefix", root], check=True, capture_output=True)
        cls.script = os.path.join(root, "share", "bash-completion", "completions", "mirelo")
        cls.tool = os.path.join(root, "bin", "mirelo")
        cls.cwd = os.path.join(cls.tmp.name, "work")
        for d in FOLDERS:
            os.makedirs(os.path.join(cls.cwd, d))
        for f in FILES:
            open(os.path.join(cls.cwd, f), "w").close()

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def complete(self, *lines, breaks=BREAKS):
        """COMPREPLY for each line, the cursor at its "|" or at its end."""
        body = ["source %s || exit 3" % shlex.quote(self.script), "COMP_WORDBREAKS=$' \\t\\n'%s" % shlex.quote(breaks)]
        for line in lines:
            point = line.find("|")
            line, point = line.replace("|", ""), point if point >= 0 else len(line)
            words = bash_words(line[:point], breaks)
            whole = bash_words(line, breaks)
            words[-1] = whole[len(words) - 1]  # bash's current word runs on past the cursor
            body.append("COMP_WORDS=(%s) COMP_CWORD=%d COMP_LINE=%s COMP_POINT=%d COMPREPLY=(x)" % (
                " ".join(shlex.quote(w) for w in words + whole[len(words):]), len(words) - 1, shlex.quote(line),
                point))
            body.append("_mirelo mirelo; printf '%s\\0' \"${COMPREPLY[@]}\"; printf '\\1\\0'")
        p = subprocess.run(["bash", "--norc", "--noprofile", "-c", "\n".join(body)], cwd=self.cwd, capture_output=True,
                           text=True, timeout=60)
        self.assertEqual((p.returncode, p.stderr), (0, ""))
        replies = p.stdout.split("\1\0")[:-1]
        self.assertEqual(len(replies), len(lines))
        return [sorted(r for r in reply.split("\0") if r) for reply in replies]

    def test_cases(self):
        everything = sorted(FILES + FOLDERS)
        cases = [  # what is typed, with "|" for the cursor; what is offered
            ("mirelo bi", ["bind"]),
            ("mirelo help unb", ["unbind"]),
            ("mirelo --v", ["--version"]),
            ("mirelo nope ", []),
            ("mirelo bind --wi", ["--with-dll"]),
            ("mirelo sort --ut| alpha.txt", ["--utf8"]),
            ("mirelo sort \u0101lpha.txt --ut| \u0101lpha.txt", ["--utf8"]),
            # operands that are files, and those that are not
            ("mirelo sort al", ["alpha.txt"]),
            ("mirelo bind ", everything),
            ("mirelo sort my\\ f", ["my file.txt"]),
            ("mirelo sort \"my f", ["my file.txt"]),
            ("mirelo compare al", []),
            ("mirelo locale ", []),
            # values: files, folders, and none for a number or names
            ("mirelo sort -o al", ["alpha.txt"]),
            ("mirelo sort -ruo al", ["alpha.txt"]),
            ("mirelo sort --output al", ["alpha.txt"]),
            ("mirelo sort --output=al", ["alpha.txt"]),
            ("mirelo sort --parallel ", []),
            ("mirelo sort --parallel=", []),
            ("mirelo bind --only ", []),
            ("mirelo bind --dll-dir a", ["adir"]),
            ("mirelo run --trace=al", ["alpha.txt"]),
            ("mirelo run --trace al", ["alpha.txt"]),  # attached only: this is the HOST
            # options end at "--", and after run's HOST, which passes on the rest
            ("mirelo run --ho", ["--host-only"]),
            ("mirelo run alpha.txt --ho", ["--host.txt"]),
            ("mirelo run --direct alpha.txt al", ["alpha.txt"]),
            ("mirelo sort -- --ho", ["--host.txt"]),
            ("mirelo sort --counted --ho", []),
            # shortcut: its PROGRAM and -o PATH are files, what follows PROGRAM the program's
            ("mirelo shortcut al", ["alpha.txt"]),
            ("mirelo shortcut -o al", ["alpha.txt"]),
            ("mirelo shortcut --name ", []),
            ("mirelo shortcut --desktop alpha.txt --ho", ["--host.txt"]),
        ]
        for (line, expected), got in zip(cases, self.complete(*(c[0] for c in cases))):
            self.assertEqual(got, sorted(expected), line)
        # Without "=" among the word breaks, readline replaces the whole word.
        self.assertEqual(self.complete("mirelo sort --output=al", "mirelo run --trace=al", breaks="\"'><;|&("),
                         [["--output=alpha.txt"], ["--trace=alpha.txt"]])

    def test_registered_for_mirelo(self):
        p = subprocess.run(["bash", "--norc", "--noprofile", "-c", "source %s; complete -p mirelo" % shlex.quote(
            self.script)], capture_output=True, text=True)
        self.assertEqual(p.stdout.strip(), "complete -F _mirelo mirelo")

    def test_every_command_and_option_of_the_help(self):
        usage = subprocess.run([self.tool, "--help"], capture_output=True, text=True, check=True).stdout
        commands = [l.split()[0] for l in usage.split("commands:\n")[1].split("\n\n")[0].splitlines()]
        self.assertEqual(self.complete("mirelo ")[0], sorted(commands + ["help"]))
        lines, expected = [], []
        for command in commands:
            text = subprocess.run([self.tool, command, "--help"], capture_output=True, text=True, check=True).stdout
            shown = re.findall(r"^  (?:(-\w), )? *(--[a-z0-9-]+)(\[=\w+\]| \S+)?  ", text.split("\noptions:\n")[1],
                               re.M)
            self.assertTrue(shown, command)
            lines.append("mirelo %s -" % command)
            expected.append(sorted(n for s, l, _ in shown for n in (s, l) if n))
            # Each value that the help names as a file or folder completes
            # as one; any other (N, NAME,...) as nothing.
            for short, long, shown_value in shown:
                value = shown_value.strip(" []=")
                if not value:
                    continue
                kind = sorted(FILES + FOLDERS) if value in ("FILE", "OUT", "PATH") else FOLDERS if value == "DIR" else []
                forms = [long + "="] + ([f + " " for f in (short, long) if f] if "[" not in shown_value else [])
                lines += ["mirelo %s %s" % (command, f) for f in forms]
                expected += [kind] * len(forms)
        for line, want, got in zip(lines, expected, self.complete(*lines)):
            self.assertEqual(got, want, line)


if __name__ == "__main__":
    BUILD = sys.argv.pop(1)
    unittest.main()
