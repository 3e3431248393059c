#!/usr/bin/env python3
"""End-to-end tests of the `mirelo` command-line tool. Expected bytes come
from Python's codecs (cp1257 for the conversions, cp1251 and cp866 for the
case and OEM maps), not from the module's tables.

usage: test_cli.py PATH_TO_MIRELO
"""
import filecmp
import functools
import json
import os
import random
import resource
import shutil
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "pe"))
sys.path.insert(0, os.path.join(HERE, "..", "oracle"))
import minipe  # noqa: E402
from collation import case_1251, compare as model_compare  # noqa: E402

MIRELO = None
LOCALE_VARIABLES = ("LC_ALL", "LC_CTYPE", "LANG")
UNDEFINED_1257 = {0xA1: 0xF8FC, 0xA5: 0xF8FD}


def run(*args, stdin=b"", env=None):
    p = subprocess.run([MIRELO, *args], input=stdin, capture_output=True, env=env)
    return p.returncode, p.stdout, p.stderr


def cp1257_char(b):
    if b in UNDEFINED_1257:
        return chr(UNDEFINED_1257[b])
    try:
        return bytes([b]).decode("cp1257")
    except UnicodeDecodeError:
        return chr(b)  # the other undefined bytes stand for the unit of the same value


class Conversions(unittest.TestCase):
    def test_decode_every_byte(self):
        rc, out, err = run("decode", stdin=bytes(range(256)))
        self.assertEqual(rc, 0, err)
        self.assertEqual(out.decode("utf-8"), "".join(cp1257_char(b) for b in range(256)))

    def test_encode_round_trip_and_default(self):
        text = "".join(cp1257_char(b) for b in range(256))
        rc, out, _ = run("encode", stdin=text.encode("utf-8"))
        self.assertEqual((rc, out), (0, bytes(range(256))))
        # What the code page lacks fails, as iconv fails; --replace writes
        # one "?" for each character, as Python's codec does, and counts.
        text = "Мир ī 😀\nok"
        rc, out, err = run("encode", stdin=text.encode("utf-8"))
        self.assertEqual((rc, out), (1, b""))
        self.assertIn("line 1, column 1: character U+041C is not in code page 1257", err.decode())
        rc, out, err = run("encode", "--replace", stdin=text.encode("utf-8"))
        self.assertEqual((rc, out), (0, text.encode("cp1257", errors="replace")))
        self.assertEqual(err.decode(), 'mirelo encode: replaced 4 characters that code page 1257 lacks with "?"\n')
        for cmd in ("upper", "lower", "sort"):
            rc, out, err = run(cmd, "--utf8", "--replace", stdin="ok Мир\n".encode("utf-8"))
            self.assertEqual((rc, out), (0, "ok ???\n".upper().encode() if cmd == "upper" else b"ok ???\n"), cmd)
            self.assertIn("replaced 3 characters", err.decode())

    def test_encode_strict_and_invalid_utf8(self):
        rc, out, err = run("encode", "--strict", stdin="Rīga\nok Мир".encode("utf-8"))
        self.assertEqual(rc, 1)
        self.assertEqual(err.decode().strip().count("\n"), 0)
        self.assertIn("line 2, column 4: character U+041C", err.decode())
        for bad in (b"\xff", b"\xc0\x80", b"\xed\xa0\x80", b"abc\xe2\x82"):
            rc, _, err = run("encode", stdin=bad)
            self.assertEqual(rc, 1, bad)
            self.assertIn("invalid UTF-8", err.decode())

    def test_streams_longer_than_a_chunk(self):
        text = ("Šķērslis un Liepāja. " * 9000).encode("utf-8")  # UTF-8 sequences cut by chunk ends
        rc, out, _ = run("encode", stdin=text)
        self.assertEqual((rc, out), (0, text.decode("utf-8").encode("cp1257")))
        rc, back, _ = run("decode", stdin=out)
        self.assertEqual(back, text)


class ByteMaps(unittest.TestCase):
    def test_upper_and_lower_follow_code_page_1251(self):
        data = bytes(range(256))
        rc, up, _ = run("upper", stdin=data)
        self.assertEqual((rc, up), (0, bytes(case_1251(b, True) for b in range(256))))
        rc, lo, _ = run("lower", stdin=data)
        self.assertEqual((rc, lo), (0, bytes(case_1251(b, False) for b in range(256))))

    def test_oem_maps_follow_1251_and_866_where_both_hold(self):
        rc, oem, _ = run("to-oem", stdin=bytes(range(256)))
        self.assertEqual(rc, 0)
        for b in range(256):
            try:
                want = bytes([b]).decode("cp1251").encode("cp866")[0]
            except (UnicodeDecodeError, UnicodeEncodeError):
                continue
            self.assertEqual(oem[b], want, hex(b))
        rc, back, _ = run("from-oem", stdin=b"\x80\xa0\xb3\xc4\xda")
        self.assertEqual((rc, back), (0, b"\xc0\xe0\xa6--"))


class LocaleAndOrder(unittest.TestCase):
    def test_locale_values(self):
        rc, out, _ = run("locale")
        self.assertEqual(rc, 0)
        lines = out.decode("utf-8").splitlines()
        self.assertEqual(len(lines), 110)
        rc, out, _ = run("locale", "SNATIVELANGNAME", "0x1004", "LOCALE_SMONTHNAME6", "2")
        self.assertEqual(rc, 0)
        values = [l.split(None, 2)[2] for l in out.decode("utf-8").splitlines()]
        self.assertEqual(values, ["latviešu", "1257", "jūnijs", "Latvian"])

    def test_sort_orders_as_compare_string(self):
        names = ["Ozols", "ābele", "Ābols", "coop", "co-op", "Bērziņš", "bērzs", "abc", "ABC"]
        data = "\n".join(names).encode("cp1257") + b"\n"
        rc, out, _ = run("sort", stdin=data)
        self.assertEqual(rc, 0)
        got = out.decode("cp1257").splitlines()
        # Latin before the bytes above 0x7F; co-op before coop; a small letter before its capital.
        self.assertEqual(got, ["abc", "ABC", "bērzs", "Bērziņš", "co-op", "coop", "Ozols", "ābele", "Ābols"])
        rc, out, _ = run("sort", "--ignore-case", stdin=b"b\nA\na\nB\n")
        self.assertEqual(out, b"A\na\nb\nB\n")  # equal lines keep their order

    def test_compare_rows(self):
        rows = [(["co-op", "coop"], "less"), (["--string-sort", "a-c", "ab"], "less"), (["a-c", "ab"], "greater"),
                (["--ignore-case", "abc", "ABC"], "equal"), (["it's", "its"], "less")]
        for args, want in rows:
            rc, out, _ = run("compare", *args)
            self.assertEqual((rc, out.decode().strip()), (0, want), args)


class Order(unittest.TestCase):
    WORDS = ["Ābols", "ābele", "Bērziņš", "bērzs", "co-op", "coop", "co'op", "it's", "its", "Ozols", "ozols",
             "Šmits", "šķērslis", "Liepāja", "liepa", "Žagata", "žogs", "Ēriks", "ēna", "A", "a", "B", "b"]

    def lines(self, n=800, seed=1257):
        import random
        rng = random.Random(seed)
        out = []
        for _ in range(n):
            w = rng.choice(self.WORDS)
            if rng.random() < 0.4:
                w += rng.choice(["-", "'", " ", "", "--"]) + rng.choice(self.WORDS)
            if rng.random() < 0.3:
                w = rng.choice(["-", "'", "", "-'"]) + w
            if rng.random() < 0.35:
                w += rng.choice(["-", "'", "--", "'-", "-'"])
            out.append(w)
        return out

    def test_sort_follows_the_model_in_every_mode(self):
        lines = self.lines()
        data = "\n".join(lines).encode("cp1257") + b"\n"
        for flags, opts in ((0, []), (1, ["--ignore-case"]), (0x1000, ["--string-sort"]),
                            (0x1001, ["--string-sort", "--ignore-case"])):
            for counted in (False, True):
                args = ["sort", *opts] + (["--counted"] if counted else [])
                rc, out, err = run(*args, stdin=data)
                self.assertEqual(rc, 0, err)
                got = out.split(b"\n")[:-1]
                self.assertEqual(sorted(got), sorted(l.encode("cp1257") for l in lines), args)
                for x, y in zip(got, got[1:]):
                    nx, ny = (len(x), len(y)) if counted else (-1, -1)
                    self.assertNotEqual(model_compare(flags, x, nx, y, ny), 3, (args, x, y))
                rc, out8, _ = run(*args, "--utf8", stdin="\n".join(lines).encode("utf-8") + b"\n")
                self.assertEqual(out8.decode("utf-8").split("\n")[:-1], [l.decode("cp1257") for l in got])

    def test_a_cycle_still_sorts_each_line_before_a_greater_one(self):
        # Counted word sort compares these three in a cycle, so no order
        # agrees with every pair; each order of the input must still come
        # out with every line less than or equal to the next.
        import itertools
        cycle = [l.encode("cp1257") for l in ("'''a-b-", "'ab it's-", "'a-b'šķērslis-")]
        for x, y in zip(cycle, cycle[1:] + cycle[:1]):
            self.assertEqual(model_compare(0, x, len(x), y, len(y)), 1, (x, y))
        for order in itertools.permutations(cycle):
            rc, out, err = run("sort", "--counted", stdin=b"\n".join(order) + b"\n")
            self.assertEqual(rc, 0, err)
            got = out.split(b"\n")[:-1]
            self.assertEqual(sorted(got), sorted(cycle))
            for x, y in zip(got, got[1:]):
                self.assertNotEqual(model_compare(0, x, len(x), y, len(y)), 3, (order, got))

    def test_zero_terminated_and_counted_differ_after_a_hyphen(self):
        # co- ends right after its hyphen. Counted, passing over the hyphen
        # reaches the end and the first difference (hyphen against
        # apostrophe) decides; zero-terminated, the zero byte meets o.
        self.assertEqual(run("compare", "co-", "co'op")[1], b"less\n")
        self.assertEqual(run("compare", "--counted", "co-", "co'op")[1], b"greater\n")
        self.assertEqual(model_compare(0, b"co-", -1, b"co'op", -1), 1)
        self.assertEqual(model_compare(0, b"co-", 3, b"co'op", 5), 3)
        self.assertEqual(run("sort", stdin=b"co'op\nco-\n")[1], b"co-\nco'op\n")
        self.assertEqual(run("sort", "--counted", stdin=b"co'op\nco-\n")[1], b"co'op\nco-\n")


class Utf8(unittest.TestCase):
    def test_round_trips(self):
        text = "Žūrija un Ķegums\nšķērslis ĀBOLS\n"
        rc, up, _ = run("upper", "--utf8", stdin=text.encode("utf-8"))
        self.assertEqual(rc, 0)
        want = bytes(case_1251(b, True) for b in text.encode("cp1257")).decode("cp1257")
        self.assertEqual(up.decode("utf-8"), want)
        rc, low, _ = run("lower", "--utf8", stdin=up)
        self.assertEqual(low.decode("utf-8"),
                         bytes(case_1251(b, False) for b in want.encode("cp1257")).decode("cp1257"))
        rc, out, _ = run("upper", "--utf8", stdin=b"no newline at the end")
        self.assertEqual(out, b"NO NEWLINE AT THE END")
        lines = ["ābele", "Ābols", "zars", "Apinis"]
        rc, out, _ = run("sort", "--utf8", stdin="\n".join(lines).encode("utf-8"))
        rc2, ref, _ = run("sort", stdin="\n".join(lines).encode("cp1257"))
        self.assertEqual(out.decode("utf-8"), ref.decode("cp1257"))

    def test_sort_writes_long_lines_and_three_byte_characters(self):
        # A line and its newline of up to 64 KiB go back to UTF-8 in room
        # for three bytes a character, a longer one in room of its size:
        # lines on each side of that, of characters of one, two and three
        # bytes, among short ones; Python's codec gives what is expected.
        piece = 64 * 1024
        lines = ["\u20ac" * (piece - 1), "\u0101" * piece, "\u2019a" * (piece // 2), "z" * (piece - 2) + "\u20ac",
                 "\u20ac\u0101b", "a", "\u0101\u20ac", ""] + ["Bērziņš \u201e%d\u201c" % i for i in range(40)]
        for threads in ("1", "2"):
            rc, out, err = run("sort", "--utf8", "--parallel", threads, stdin="\n".join(lines).encode("utf-8"))
            self.assertEqual(rc, 0, err)
            rc, ref, err = run("sort", "--parallel", threads, stdin="\n".join(lines).encode("cp1257"))
            self.assertEqual(rc, 0, err)
            self.assertEqual(out, ref.decode("cp1257").encode("utf-8"), threads)
            self.assertEqual(sorted(out.decode("utf-8").split("\n")[:-1]), sorted(lines))

    def test_a_character_outside_the_code_page(self):
        with tempfile.TemporaryDirectory() as d:
            target = os.path.join(d, "out.txt")
            for cmd in ("sort", "upper", "lower"):
                rc, out, err = run(cmd, "--utf8", "-o", target, stdin="Rīga\nok Мир\n".encode("utf-8"))
                self.assertEqual((rc, out, os.listdir(d)), (1, b"", []), cmd)
                self.assertIn("line 2, column 4: character U+041C is not in code page 1257", err.decode())
                # Overlong forms (one of them of "A"), a surrogate, a cut
                # sequence, a lone continuation byte.
                for bad in (b"\xff", b"\xc1\x81", b"\xe0\x81\x81", b"\xed\xa0\x80", b"\xe2\x82", b"\x81"):
                    rc, out, err = run(cmd, "--utf8", stdin=b"ok\n\xc4\x81" + bad + b"\n")
                    self.assertEqual((rc, out), (1, b""), (cmd, bad))
                    self.assertIn("line 2, column 2: invalid UTF-8", err.decode())

    def test_help_says_which_text(self):
        for cmd in ("sort", "upper", "lower"):
            help_text = run(cmd, "--help")[1].decode()
            self.assertIn("code page 1257", help_text)
            self.assertIn("--utf8", help_text)
            self.assertIn("--cp1257", help_text)
            self.assertIn("LC_ALL, LC_CTYPE and LANG", help_text.replace("\n", " "))


class TextInTheLocale(unittest.TestCase):
    """sort, upper and lower take UTF-8 under a UTF-8 locale, code page 1257
    under any other, and --utf8 or --cp1257 (the last given) whatever the
    locale; the other text commands take what they always take."""

    TEXT = "zars\nĀbols\nčipsi\nābele\nŽūrija\n"
    CASES = (  # (the locale's variables, options, whether the text is UTF-8)
        ({}, [], False),
        ({"LANG": "C"}, [], False),
        ({"LANG": "POSIX"}, [], False),
        ({"LANG": "lv_LV.ISO-8859-13"}, [], False),
        ({"LANG": "C.UTF-8"}, [], True),
        ({"LANG": "en_US.utf8"}, [], True),
        ({"LC_CTYPE": "lv_LV.UTF-8", "LANG": "C"}, [], True),
        ({"LC_ALL": "lv_LV.UTF-8@euro"}, [], True),
        ({"LC_ALL": "C", "LANG": "C.UTF-8"}, [], False),
        ({"LC_CTYPE": "POSIX", "LANG": "C.UTF-8"}, [], False),
        ({"LC_ALL": "", "LC_CTYPE": "", "LANG": "C.UTF-8"}, [], True),
        ({"LC_ALL": "C.UTF-8"}, ["--cp1257"], False),
        ({"LC_ALL": "C"}, ["--utf8"], True),
        ({"LC_ALL": "C.UTF-8"}, ["--utf8", "--cp1257"], False),
        ({"LC_ALL": "C"}, ["--cp1257", "--utf8"], True),
    )

    def expected(self, cmd):
        """The output for TEXT in code page 1257, from the oracles."""
        data = self.TEXT.encode("cp1257")
        if cmd == "sort":
            lines = data.split(b"\n")[:-1]
            order = functools.cmp_to_key(lambda x, y: model_compare(0, x, -1, y, -1) - 2)
            return b"".join(l + b"\n" for l in sorted(lines, key=order))
        return bytes(case_1251(b, cmd == "upper") for b in data)

    def test_each_locale(self):
        for variables, options, utf8 in self.CASES:
            env = dict(os.environ, **variables)
            for name in LOCALE_VARIABLES:
                if name not in variables:
                    env.pop(name, None)
            for cmd in ("upper", "lower", "sort"):
                want = self.expected(cmd)
                text = self.TEXT.encode("utf-8" if utf8 else "cp1257")
                rc, out, err = run(cmd, *options, stdin=text, env=env)
                self.assertEqual((rc, out, err), (0, want.decode("cp1257").encode("utf-8") if utf8 else want, b""),
                                 (cmd, variables, options))

    def test_the_rest_keep_their_encodings(self):
        env = dict(os.environ, LC_ALL="C.UTF-8")
        data = self.TEXT.encode("cp1257")
        self.assertEqual(run("decode", stdin=data, env=env)[1], self.TEXT.encode("utf-8"))
        self.assertEqual(run("encode", stdin=self.TEXT.encode("utf-8"), env=env)[1], data)
        for cmd in ("to-oem", "from-oem"):
            self.assertEqual(run(cmd, stdin=data, env=env), run(cmd, stdin=data), cmd)
            self.assertEqual(run(cmd, "--cp1257", env=env)[0], 2, cmd)


class Usage(unittest.TestCase):
    def test_help_for_every_command(self):
        rc, out, _ = run("--help")
        self.assertEqual(rc, 0)
        for cmd in ("locale", "sort", "compare", "upper", "lower", "to-oem", "from-oem", "decode", "encode"):
            self.assertIn(cmd, out.decode())
            rc, out2, _ = run(cmd, "--help")
            self.assertEqual(rc, 0, cmd)
            self.assertTrue(out2.decode().startswith("usage: mirelo " + cmd), cmd)

    def test_bad_usage_is_one_line_and_exit_2(self):
        for args in (["sort", "--bogus"], ["frobnicate"], ["compare", "a"], ["locale", "NOSUCHITEM"],
                     ["upper", "a", "b"], ["decode", "-o"], ["encode", "--string-sort"], []):
            rc, out, err = run(*args)
            self.assertEqual(rc, 2, args)
            if args:
                self.assertEqual(len(err.decode().strip().splitlines()), 1, args)

    def test_unreadable_file_leaves_no_output_file(self):
        with tempfile.TemporaryDirectory() as d:
            target = os.path.join(d, "out.txt")
            rc, _, err = run("upper", os.path.join(d, "missing.txt"), "-o", target)
            self.assertEqual(rc, 1)
            self.assertIn("cannot open", err.decode())
            self.assertEqual(os.listdir(d), [])
            rc, _, _ = run("encode", "--strict", "-o", target, stdin="ok Мир".encode("utf-8"))
            self.assertEqual((rc, os.listdir(d)), (1, []))

    def test_output_file_and_input_file(self):
        with tempfile.TemporaryDirectory() as d:
            src, target = os.path.join(d, "in.txt"), os.path.join(d, "out.txt")
            with open(src, "wb") as f:
                f.write("Rīga".encode("cp1257"))
            rc, out, _ = run("decode", src, "-o", target)
            self.assertEqual((rc, out), (0, b""))
            with open(target, "rb") as f:
                self.assertEqual(f.read(), "Rīga".encode("utf-8"))
            self.assertEqual(sorted(os.listdir(d)), ["in.txt", "out.txt"])


class Conventions(unittest.TestCase):
    """The forms that users of GNU tools and getopt_long expect."""

    def test_version_and_help_of_a_command(self):
        rc, out, _ = run("--version")
        self.assertEqual(rc, 0)
        self.assertRegex(out.decode(), r"^mirelo \d+\.\d+\.\d+\n")
        self.assertEqual(run("sort", "--version")[1], out)
        self.assertEqual(run("help", "bind"), run("bind", "--help"))

    def test_option_forms(self):
        with tempfile.TemporaryDirectory() as d:
            target = os.path.join(d, "out.txt")
            for args in (["-o" + target], ["--output=" + target], ["--output", target], ["-o", target],
                         ["-ro", target]):
                os.path.exists(target) and os.unlink(target)
                rc, out, err = run("sort", *args, stdin=b"b\na\n")
                self.assertEqual((rc, out), (0, b""), (args, err))
                with open(target, "rb") as f:
                    self.assertEqual(f.read(), b"b\na\n" if "-ro" in args else b"a\nb\n", args)
        self.assertEqual(run("sort", "-o", "-", stdin=b"b\na\n")[:2], (0, b"a\nb\n"))
        self.assertEqual(run("sort", "--", "-", stdin=b"b\na\n")[:2], (0, b"a\nb\n"))
        for args, words in ((["--output"], "--output needs a value"), (["--reverse=yes"], "--reverse takes no value"),
                            (["-x"], "unknown option '-x'"), (["-rx"], "unknown option '-x'")):
            rc, _, err = run("sort", *args)
            self.assertEqual(rc, 2, args)
            self.assertIn(words, err.decode(), args)

    def test_sort_options_mean_what_gnu_sorts_do(self):
        # Lines of ASCII letters, where the orders agree: small letters
        # alone for the case-sensitive orders (mirelo puts "a" before "A",
        # as code page 1251 does, and C puts "A" first), any case when
        # case is folded. GNU sort with -s keeps equal lines in their
        # order, as this sort always does.
        rng = random.Random(1257)
        words = ["".join(rng.choice("abcxyz") for _ in range(rng.randint(0, 4))) for _ in range(300)]
        mixed = ["".join(c.upper() if rng.random() < 0.5 else c for c in w) for w in words]
        env = dict(os.environ, LC_ALL="C")
        for options, lines in ((["-r"], words), (["-u"], words), (["-ru"], words), (["--unique", "--reverse"], words),
                               (["-f"], mixed), (["-fu"], mixed), (["-rf"], mixed), (["-f", "-r", "-u"], mixed)):
            data = "\n".join(lines).encode() + b"\n"
            gnu = subprocess.run(["sort", "-s", *options], input=data, capture_output=True, env=env, check=True).stdout
            rc, out, err = run("sort", *options, stdin=data)
            self.assertEqual(rc, 0, err)
            self.assertEqual(out, gnu, options)

    def test_threads_give_the_same_bytes(self):
        # Enough lines for the sort to share them out; string sort orders
        # them totally, so every split must give one answer.
        rng = random.Random(8)
        alphabet = "aābcčdeēfgģ-' zžAĀBCČ"
        lines = ["".join(rng.choice(alphabet) for _ in range(rng.randint(0, 12))) for _ in range(150000)]
        data = "\n".join(lines).encode("cp1257") + b"\n"
        outs = set()
        for threads in ("1", "2", "3", "8"):
            rc, out, err = run("sort", "--string-sort", "--parallel", threads, stdin=data)
            self.assertEqual(rc, 0, err)
            outs.add(out)
        self.assertEqual(len(outs), 1)
        cp1257_out = outs.pop()
        self.assertEqual(run("sort", "--string-sort", stdin=data)[1], cp1257_out)
        self.assertEqual(run("sort", "--parallel=0", stdin=data)[0], 2)
        # The same lines in UTF-8, the last without its newline: each split
        # of the conversion gives the lines that Python's codec gives back.
        text = "\n".join(lines).encode("utf-8")
        expected = cp1257_out.decode("cp1257").encode("utf-8")
        for threads in ("1", "2", "3", "8"):
            rc, out, err = run("sort", "--string-sort", "--utf8", "--parallel", threads, stdin=text)
            self.assertEqual(rc, 0, err)
            self.assertEqual(out, expected, threads)

    def test_threads_report_the_first_line_that_fails(self):
        # Two lines that code page 1257 cannot hold, far apart: whichever
        # thread converts them, the first is the one named; with --replace
        # both are counted.
        lines = ["rinda %d" % i for i in range(120000)]
        lines[70001] = "ā\u0416b"
        lines[110001] = "\u0416"
        text = ("\n".join(lines) + "\n").encode("utf-8")
        for threads in ("1", "2", "8"):
            rc, out, err = run("sort", "--utf8", "--parallel", threads, stdin=text)
            self.assertEqual((rc, out), (1, b""), threads)
            self.assertIn("line 70002, column 2", err.decode(), threads)
            rc, out, err = run("sort", "--utf8", "--replace", "--parallel", threads, stdin=text)
            self.assertEqual(rc, 0, err)
            self.assertIn("replaced 2 characters", err.decode(), threads)
            self.assertIn("ā?b\n".encode("utf-8"), out)

    def test_gnu_sort_options_that_this_sort_has_not(self):
        for option in ("-k2", "-t", "-n", "--key=1", "--numeric-sort", "-s"):
            rc, _, err = run("sort", option, stdin=b"a\n")
            self.assertEqual(rc, 2, option)
            self.assertIn("is an option of GNU sort that this sort does not have", err.decode(), option)


class Outputs(unittest.TestCase):
    """What -o names: a link, a FIFO, a directory, a long name; and what
    happens to the temporary file when a signal ends the command."""

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.d = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def path(self, name):
        return os.path.join(self.d, name)

    def test_links_stay_and_their_files_are_written(self):
        for target in ("t.txt", "missing.txt"):  # a link to a file, and a dangling one
            with self.subTest(target=target):
                if target == "t.txt":
                    with open(self.path(target), "wb") as f:
                        f.write(b"old")
                link = self.path("link-" + target)
                os.symlink(target, link)
                rc, _, err = run("upper", "-o", link, stdin=b"abc")
                self.assertEqual(rc, 0, err)
                self.assertTrue(os.path.islink(link))
                with open(self.path(target), "rb") as f:
                    self.assertEqual(f.read(), b"ABC")

    def test_fifo_is_written_into_and_a_directory_refused(self):
        fifo = self.path("fifo")
        os.mkfifo(fifo)
        got = []
        reader = threading.Thread(target=lambda: got.append(open(fifo, "rb").read()))
        reader.start()
        rc, _, err = run("upper", "-o", fifo, stdin=b"abc")
        reader.join(10)
        self.assertEqual((rc, got), (0, [b"ABC"]), err)
        self.assertTrue(stat.S_ISFIFO(os.lstat(fifo).st_mode))
        self.assertEqual(sorted(os.listdir(self.d)), ["fifo"])
        rc, _, err = run("upper", "-o", self.d, stdin=b"abc")
        self.assertEqual(rc, 1)
        self.assertIn("is a directory", err.decode())
        self.assertEqual(sorted(os.listdir(self.d)), ["fifo"])

    def test_a_long_output_name(self):
        name = self.path("n" * 250)
        rc, _, err = run("upper", "-o", name, stdin=b"abc")
        self.assertEqual(rc, 0, err)
        self.assertEqual(os.listdir(self.d), ["n" * 250])

    def test_a_signal_leaves_no_temporary_file(self):
        out = self.path("out.txt")
        for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            with self.subTest(sig=sig):
                p = subprocess.Popen([MIRELO, "upper", "-o", out], stdin=subprocess.PIPE, stderr=subprocess.PIPE)
                p.stdin.write(b"a" * 200000)
                p.stdin.flush()
                deadline = time.monotonic() + 10
                while not os.listdir(self.d) and time.monotonic() < deadline:
                    time.sleep(0.01)
                self.assertTrue(os.listdir(self.d), "no temporary file appeared")
                p.send_signal(sig)
                # The input ends too: ThreadSanitizer holds a signal that
                # comes during read() back until read() returns, which it
                # would not otherwise (SA_RESTART restarts it). A tool that
                # let the signal by would now end well, and fail here.
                p.stdin.close()
                self.assertEqual(p.wait(10), -sig)
                p.stderr.close()
                self.assertEqual(os.listdir(self.d), [])

    def test_the_file_size_limit_leaves_no_temporary_file(self):
        def limit():
            resource.setrlimit(resource.RLIMIT_FSIZE, (4096, 4096))
        p = subprocess.run([MIRELO, "upper", "-o", self.path("out.txt")], input=b"a" * 200000,
                           capture_output=True, preexec_fn=limit)
        self.assertEqual(p.returncode, -signal.SIGXFSZ)
        self.assertEqual(os.listdir(self.d), [])


def sanitized(kinds=("asan", "tsan", "ubsan")):
    """Whether the tool runs under one of these sanitizers, whose memory is
    not the tool's own, and under which reading gigabytes is slow (tsan)."""
    ldd = subprocess.run(["ldd", MIRELO], capture_output=True, text=True).stdout
    return any("lib%s" % k in ldd for k in kinds)


def peak(args, stdin_path="/dev/null"):
    """Exit code and peak resident bytes of the tool, with a file as stdin."""
    # The child's peak starts from this process's peak when it is started:
    # bring that down to what this process holds now.
    with open("/proc/self/clear_refs", "w") as refs:
        refs.write("5")
    with open(stdin_path, "rb") as f:
        p = subprocess.Popen([MIRELO, *args], stdin=f, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(p.pid, 0)
    return os.waitstatus_to_exitcode(status), usage.ru_maxrss * 1024


class LongInputs(unittest.TestCase):
    def test_a_line_past_2_gib_is_refused(self):
        if sanitized(("tsan",)):
            self.skipTest("2 GiB takes minutes to read under ThreadSanitizer")
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "line")
            with open(path, "wb") as f:
                f.truncate(1 << 31)  # one line of 2^31 zero bytes, sparse
            for args in (["sort", path], ["sort", "--counted", path]):
                rc, _, err = run(*args)
                self.assertEqual(rc, 1, args)
                self.assertIn("line 1 is 2147483648 bytes, past the 2147483647 that CompareStringA takes", err.decode())

    def test_utf8_case_maps_of_a_long_line(self):
        if sanitized():
            self.skipTest("peak memory is the tool's own only without sanitizers")
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "line")
            with open(path, "wb") as f:
                word = "Rīga ".encode("utf-8")
                f.write(word * ((24 << 20) // len(word)))  # one line of 24 MiB
            size = os.path.getsize(path)
            rc, rss = peak(["upper", "--utf8"], path)
            self.assertEqual(rc, 0)
            self.assertLess(rss, 3 * size + (8 << 20))

    def test_encode_writes_nothing_to_standard_output_when_it_fails(self):
        rc, out, err = run("encode", "--strict", stdin=b"a" * 200000 + "Ж".encode("utf-8"))
        self.assertEqual((rc, out), (1, b""), err)


class Hosts(unittest.TestCase):
    """Host inputs the tool must refuse, and bind's report, from the
    command line's side."""

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.d = self.tmp.name
        self.host = os.path.join(self.d, "host.exe")
        with open(self.host, "wb") as f:
            f.write(minipe.build())

    def tearDown(self):
        self.tmp.cleanup()

    def test_bind_conventions(self):
        out = os.path.join(self.d, "bound.exe")
        os.chmod(self.host, 0o751)
        for args in (["-n"], ["--dry-run", "-o", out]):
            rc, o, e = run("bind", self.host, *args)
            self.assertEqual(rc, 0, e)
            self.assertIn("would bind 4 imports", o.decode())
            self.assertIn("wrote nothing (--dry-run)", o.decode())
            self.assertFalse(os.path.exists(out))
        rc, o, e = run("bind", "-q", self.host, "-o", out)
        self.assertEqual((rc, o), (0, b""), e)
        mask = os.umask(0)
        os.umask(mask)
        self.assertEqual(stat.S_IMODE(os.stat(out).st_mode), 0o751 & ~mask)
        # The bound file to standard output, the report to standard error.
        rc, o, e = run("bind", self.host, "-o", "-")
        self.assertEqual(rc, 0, e)
        with open(out, "rb") as f:
            self.assertEqual(o, f.read())
        self.assertIn("wrote standard output", e.decode())
        rc, back, e = run("unbind", out, "-o", "-")
        self.assertEqual(rc, 0, e)
        with open(self.host, "rb") as f:
            self.assertEqual(back, f.read())
        self.assertIn("wrote standard output: the original of", e.decode())
        # Names in any case; a hint for a typo; empty lists and
        # GetANSICharset refused as usage.
        rc, o, e = run("bind", self.host, "-o", out, "--only", "compareSTRINGa,chAruPPera")
        self.assertEqual(rc, 0, e)
        self.assertIn("CompareStringA -> mirelo.dll", o.decode())
        self.assertIn("bound 2 imports", o.decode())
        for args, words in ((["--only", "CharUperA"], "did you mean 'CharUpperA'?"),
                            (["--except", "GetACPP"], "did you mean 'GetACP'?"),
                            (["--only="], "--only takes names"), (["--except", "GetACP,"], "--except takes names"),
                            (["--only", "GetANSICharset"], "the system exports no function of that name")):
            rc, _, e = run("bind", self.host, "-o", out + ".x", *args)
            self.assertEqual(rc, 2, args)
            self.assertIn(words, e.decode(), args)
            self.assertFalse(os.path.exists(out + ".x"))
        # The warning about the DLLs, only when they are missing.
        rc, o, e = run("bind", self.host, "-o", out)
        self.assertNotIn("must stand", o.decode())
        self.assertIn("no mirelo.dll beside", e.decode())
        self.assertIn("no mirelo-bridge.dll beside", e.decode())
        # --with-dll copies them from where mirelo keeps them.
        dlls = os.path.join(self.d, "dlls")
        os.makedirs(dlls)
        for name in ("mirelo.dll", "mirelo-bridge.dll"):
            with open(os.path.join(dlls, name), "wb") as f:
                f.write(name.encode() * 100)
        rc, o, e = run("bind", self.host, "-o", out, "--with-dll", env=dict(os.environ, MIRELO_DLL_DIR=dlls))
        self.assertEqual(rc, 0, e)
        self.assertNotIn("beside", e.decode())
        for name in ("mirelo.dll", "mirelo-bridge.dll"):
            self.assertTrue(filecmp.cmp(os.path.join(dlls, name), os.path.join(self.d, name), shallow=False))

    def test_imports_of_several_hosts(self):
        other = os.path.join(self.d, "other.exe")
        with open(other, "wb") as f:
            f.write(minipe.build(lookup=False))
        rc, o, e = run("imports", "--json", self.host, other)
        self.assertEqual(rc, 0, e)
        reports = json.loads(o)
        self.assertEqual([r["file"] for r in reports], [self.host, other])
        self.assertEqual(reports[0], json.loads(run("imports", "--json", self.host)[1]))
        rc, o, e = run("imports", self.host, os.path.join(self.d, "missing.exe"), other)
        self.assertEqual(rc, 1)
        self.assertEqual(o.decode().count("32-bit program"), 2)
        self.assertEqual(len(e.decode().splitlines()), 1)
        self.assertIn("missing.exe", e.decode())
        # Refused hosts first and between: the others still make one JSON array.
        missing = os.path.join(self.d, "missing.exe")
        rc, o, e = run("imports", "--json", missing, other, missing, self.host)
        self.assertEqual((rc, len(e.decode().splitlines())), (1, 2), e)
        self.assertEqual([r["file"] for r in json.loads(o)], [other, self.host])

    def test_names_are_escaped_in_messages(self):
        name = os.path.join(self.d, "a\x1b[2J\nb")
        for args in (["upper", name], ["imports", name], ["upper", "-o", os.path.join(name, "x")]):
            rc, _, err = run(*args, stdin=b"x")
            self.assertEqual(rc, 1, args)
            self.assertEqual(len(err.splitlines()), 1, err)
            self.assertIn(b"a\\x1B[2J\\x0Ab", err)

    def test_hosts_past_2_gib(self):
        big = os.path.join(self.d, "big.exe")
        with open(big, "wb") as f:
            f.write(minipe.build())
            f.truncate(3 << 30)  # sparse
        for cmd in (["imports", big], ["bind", big, "-o", os.path.join(self.d, "b.exe")]):
            rc, _, err = run(*cmd)
            self.assertEqual(rc, 1, cmd)
            self.assertIn("is 3221225472 bytes, past the limit of 2147483647 bytes (2 GiB) for a host", err.decode())
        # A stream that starts as a PE file and does not end is read up to
        # the same limit.
        if sanitized(("tsan",)):
            return  # 2 GiB takes minutes to read under ThreadSanitizer
        endless = subprocess.Popen(["cat", self.host, "/dev/zero"], stdout=subprocess.PIPE)
        p = subprocess.run([MIRELO, "imports", "-"], stdin=endless.stdout, capture_output=True)
        endless.stdout.close()
        endless.wait()
        self.assertEqual(p.returncode, 1)
        self.assertIn("'-' gives more than 2147483647 bytes (2 GiB), the limit for a host", p.stderr.decode())

    def test_a_device_that_never_ends_is_refused_from_its_first_bytes(self):
        # /dev/zero is no PE file from its first two bytes: refused then,
        # in an address space far below what reading it to the limit takes.
        if sanitized():
            self.skipTest("the sanitizers reserve more address space than the limit")
        out = os.path.join(self.d, "out.exe")

        def limit():
            resource.setrlimit(resource.RLIMIT_AS, (256 << 20, 256 << 20))
        for cmd in (["imports", "/dev/zero"], ["bind", "/dev/zero", "-o", out], ["unbind", "/dev/zero", "-o", out]):
            p = subprocess.run([MIRELO, *cmd], capture_output=True, preexec_fn=limit, timeout=60)
            self.assertEqual((p.returncode, p.stderr.count(b"\n")), (1, 1), (cmd, p.stderr))
            self.assertIn(b"/dev/zero: not a PE file: no MZ header", p.stderr, cmd)
            self.assertFalse(os.path.exists(out))

    def test_a_report_that_cannot_be_written(self):
        out = os.path.join(self.d, "b.exe")
        with open("/dev/full", "wb") as full:
            for args in (["bind", self.host, "-o", out], ["unbind", out, "-o", os.path.join(self.d, "u.exe")]):
                p = subprocess.run([MIRELO, *args], stdout=full, stderr=subprocess.PIPE)
                self.assertEqual(p.returncode, 1, args)
                self.assertIn(b"cannot write the report to standard output", p.stderr)
                self.assertTrue(os.path.exists(args[3]))

    def test_unbind_writes_from_the_bound_file(self):
        # The original streams from the mapped input with the record's
        # saved bytes laid over it: the file is held once, not copied.
        if sanitized():
            self.skipTest("peak memory is the tool's own only without sanitizers")
        with open(self.host, "ab") as f:
            f.write(os.urandom(64 << 20))  # an overlay
        bound, back = os.path.join(self.d, "b.exe"), os.path.join(self.d, "u.exe")
        self.assertEqual(run("bind", self.host, "-o", bound)[0], 0)
        rc, rss = peak(["unbind", bound, "-o", back])
        self.assertEqual(rc, 0)
        self.assertTrue(filecmp.cmp(back, self.host, shallow=False))
        self.assertLess(rss, 1.5 * os.path.getsize(bound))

    def test_an_input_cut_short_while_it_is_written(self):
        # bind maps the host, then waits to open the FIFO it writes to; the
        # host is cut short meanwhile, and the bytes it wrote from are gone.
        with open(self.host, "ab") as f:
            f.write(bytes(64 << 20))
        fifo = os.path.join(self.d, "fifo")
        os.mkfifo(fifo)
        p = subprocess.Popen([MIRELO, "bind", self.host, "-o", fifo], stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE)
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline and p.poll() is None:
            with open("/proc/%d/maps" % p.pid) as maps:
                if self.host in maps.read():
                    break
            time.sleep(0.01)
        os.truncate(self.host, 4096)
        with open(fifo, "rb") as f:
            while f.read(1 << 20):
                pass
        self.assertEqual(p.wait(20), 1)
        self.assertIn(b"the input file shrank while it was being read", p.stderr.read())
        p.stderr.close()


def read(path):
    with open(path, "rb") as f:
        return f.read()


def put(data, offset, fmt, *values):
    b = bytearray(data)
    struct.pack_into(fmt, b, offset, *values)
    return bytes(b)


def named_dll(name):
    """A minipe DLL whose export directory, in .idata's free bytes, gives
    it `name`."""
    idata_rva, idata_raw = minipe.IDATA_RVA, 0x400
    data = put(minipe.build(dll=True), minipe.Layout.directory(0), "<II", idata_rva + 0x140, 40)
    data = put(data, idata_raw + 0x140 + 12, "<I", idata_rva + 0x180)
    return put(data, idata_raw + 0x180, "%ds" % (len(name) + 1), name)


CERTIFICATE = struct.pack("<IHH", 16, 0x0200, 0x0002) + bytes(8)
GOOD = minipe.build()
NONE = minipe.build(idata_body=minipe.shared_name(2, 8))  # nothing to bind
SIGNED = put(GOOD + CERTIFICATE, minipe.Layout.directory(4), "<II", len(GOOD), len(CERTIFICATE))

# A program's folder: (path, bytes, what `bind --in-place --recursive`
# does with it: bound, left (nothing to bind), refused or passed).
TREE = [
    ("app/main.exe", GOOD, "bound"),
    ("app/no_lookup.exe", minipe.build(lookup=False), "bound"),
    ("app/low.exe", minipe.build(low_alignment=True), "bound"),
    ("app/plugins/plugin.dll", minipe.build(dll=True), "bound"),
    ("app/plugins/lang/lv/deep.dll", minipe.build(dll=True), "bound"),
    ("app/plugins/x64.dll", put(GOOD, minipe.Layout.magic, "<H", 0x20B), "passed"),
    ("app/mirelo.dll", named_dll(b"mirelo.dll"), "passed"),
    ("app/plugins/mirelo-bridge.dll", named_dll(b"MIRELO-BRIDGE.dll"), "passed"),
    ("app/docs/readme.txt", b"MZ but no more than text\n", "passed"),
    ("app/docs/empty", b"", "passed"),
    ("app/none.exe", NONE, "left"),
    ("app/signed.exe", SIGNED, "refused"),
]

# The links in the folder, by their targets, which a walk does not follow:
# to a file, back up the tree (a loop), and out of it to a host.
LINKS = [("app/link.exe", "main.exe"), ("app/plugins/loop", ".."), ("app/out", "../outside")]


class InPlace(unittest.TestCase):
    """bind and unbind of many files where they stand, and of folders."""

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.d = self.tmp.name
        for path, data, _ in TREE:
            self.write(path, data)
        self.write("outside/host.exe", GOOD)
        for path, target in LINKS:
            os.symlink(target, self.path(path))
        os.chmod(self.path("app/main.exe"), 0o751)
        os.utime(self.path("app/main.exe"), (1e9, 1e9))

    def tearDown(self):
        self.tmp.cleanup()

    def path(self, name):
        return os.path.join(self.d, name)

    def write(self, name, data):
        os.makedirs(os.path.dirname(self.path(name)), exist_ok=True)
        with open(self.path(name), "wb") as f:
            f.write(data)
        return self.path(name)

    def files(self):
        """Every file under the folder: its bytes, and a link's target."""
        got = {}
        for root, dirs, names in os.walk(self.d):
            for n in names + dirs:
                p = os.path.join(root, n)
                rel = os.path.relpath(p, self.d)
                if os.path.islink(p) or n in names:
                    got[rel] = os.readlink(p) if os.path.islink(p) else read(p)
        return got

    def bound_by_o(self, data):
        """`data` bound by -o, the oracle of what --in-place writes."""
        src, out = self.path("oracle.in"), self.path("oracle.out")
        with open(src, "wb") as f:
            f.write(data)
        rc, _, err = run("bind", src, "-o", out, "-q")
        self.assertEqual(rc, 0, err)
        bound = read(out)
        os.unlink(src)
        os.unlink(out)
        return bound

    def test_a_folder_bound_and_given_back(self):
        before = self.files()
        want = {p: self.bound_by_o(data) if what == "bound" else data for p, data, what in TREE}
        rc, out, err = run("bind", "--in-place", "--recursive", "--dry-run", self.path("app"))
        self.assertEqual((rc, self.files()), (1, before), err)
        self.assertIn("would have bound 5, nothing to bind 1, refused 1, passed by 8\n", out.decode())
        rc, out, err = run("bind", "--in-place", "--recursive", self.path("app"))
        self.assertEqual(rc, 1, err)
        # The refusal is one line on standard error; each file left or
        # passed by is one line on standard output; no progress off a
        # terminal.
        self.assertEqual(err.decode().count("\n"), len(err.decode().splitlines()))
        refusals = [l for l in err.decode().splitlines() if "warning" not in l]
        self.assertEqual(len(refusals), 1, err)
        self.assertIn("app/signed.exe: signed host", refusals[0])
        # A DLL missing beside the bound files is named once for its folder:
        # app/ lacks the bridge, app/plugins/ mirelo.dll and app/plugins/lang/lv/ both.
        missing = sorted(l.split(" beside ")[1].split(" (")[0] for l in err.decode().splitlines() if "warning: no " in l)
        self.assertEqual(missing, [self.path("app/low.exe")] + [self.path("app/plugins/lang/lv/deep.dll")] * 2 +
                         [self.path("app/plugins/plugin.dll")], err)
        self.assertNotIn("\r", err.decode())
        lines = out.decode().splitlines()
        self.assertEqual(lines[-1], "bound 5, nothing to bind 1, refused 1, passed by 8")
        for path, what in [(p, what) for p, _, what in TREE] + [(p, "passed") for p, _ in LINKS]:
            named = [l for l in lines if l.startswith(("left ", "passed by ")) and self.path(path) + ":" in l]
            self.assertEqual(len(named), {"left": 1, "passed": 1}.get(what, 0), (path, named))
        after = self.files()
        self.assertEqual(after, dict(before, **want))
        # The mode stays, as -o keeps the mode of the file it replaces, and
        # so does the modification time (reading may move the access time).
        main = os.stat(self.path("app/main.exe"))
        self.assertEqual((stat.S_IMODE(main.st_mode), main.st_mtime), (0o751, 1e9))
        rc, out, err = run("unbind", "--in-place", "--recursive", self.path("app"))
        self.assertEqual(rc, 0, err)
        self.assertEqual(self.files(), before)
        self.assertIn("unbound 5, not bound by mirelo 2, refused 0, passed by 8\n", out.decode())

    def test_several_files_and_a_failure_among_them(self):
        names = ["app/main.exe", "app/signed.exe", "app/ro.exe", "app/none.exe", "app/low.exe"]
        ro = self.write("app/ro.exe", GOOD)
        os.chmod(ro, 0o444)
        before = self.files()
        rc, out, err = run("bind", "--in-place", "-q", *[self.path(n) for n in names])
        self.assertEqual((rc, out), (1, b""), err)
        refusals = err.decode().splitlines()
        self.assertEqual(len([l for l in refusals if "warning" not in l]), 2, err)
        self.assertIn("ro.exe: read-only", err.decode())
        after = self.files()
        for n in names:
            self.assertEqual(after[n] != before[n], n in ("app/main.exe", "app/low.exe"), n)

    def test_with_dll_in_each_folder_that_got_a_bound_file(self):
        ours = {name: named_dll(name.encode()) for name in ("mirelo.dll", "mirelo-bridge.dll")}
        for name, data in ours.items():
            self.write("dlls/" + name, data)
        # Each folder, its files (None: a link that leads nowhere), and
        # what the bind does with its host.
        cases = [
            ("new", {"a.exe": GOOD, "b.exe": GOOD}, "bound"),  # copied for a.exe, left for b.exe
            ("ours", {"a.exe": GOOD, "mirelo.dll": ours["mirelo.dll"]}, "bound"),
            ("other", {"a.exe": GOOD, "mirelo.dll": ours["mirelo.dll"] + b"another build"}, "refused"),
            ("dangling", {"a.exe": GOOD, "mirelo.dll": None}, "refused"),
            ("none", {"none.exe": NONE}, "left"),
            ("signed", {"signed.exe": SIGNED}, "refused"),
            ("docs", {"readme.txt": b"MZ text\n"}, "passed"),
        ]
        for folder, files, _ in cases:
            for name, data in files.items():
                path = self.write("w/%s/%s" % (folder, name), data or b"")
                if data is None:
                    os.unlink(path)
                    os.symlink("nowhere", path)
                else:
                    os.utime(path, (1e9, 1e9))
        env = dict(os.environ, MIRELO_DLL_DIR=self.path("dlls"))
        before = self.files()
        summary = "bound 3, nothing to bind 1, refused 3, passed by 4"
        rc, out, err = run("bind", "--in-place", "--recursive", "--with-dll", "-n", self.path("w"), env=env)
        self.assertEqual((rc, out.decode().splitlines()[-1], self.files()), (1, "would have " + summary, before), err)
        rc, out, err = run("bind", "--in-place", "--recursive", "--with-dll", self.path("w"), env=env)
        self.assertEqual((rc, out.decode().splitlines()[-1]), (1, summary), err)
        self.assertNotIn("beside", err.decode())
        after = self.files()
        for folder, files, what in cases:
            with self.subTest(folder=folder):
                got = {p[len("w/%s/" % folder):]: data for p, data in after.items() if p.startswith("w/%s/" % folder)}
                want = {n: before["w/%s/%s" % (folder, n)] for n in files}
                if what == "bound":
                    want = dict({n: self.bound_by_o(GOOD) for n in files if n.endswith(".exe")}, **ours)
                    self.assertEqual(os.stat(self.path("w/%s/a.exe" % folder)).st_mtime, 1e9)
                self.assertEqual(got, want)
                if folder in ("other", "dangling"):
                    refusal = [l for l in err.decode().splitlines() if self.path("w/%s/a.exe" % folder) in l]
                    self.assertEqual(len(refusal), 1, err)
                    self.assertIn("not bound: %s is another file than %s, which --with-dll copies" %
                                  (self.path("w/%s/mirelo.dll" % folder), self.path("dlls/mirelo.dll")), refusal[0])
        self.assertEqual(os.stat(self.path("w/ours/mirelo.dll")).st_mtime, 1e9)  # left, not written again

    def test_operands_that_cannot_be_read(self):
        # Nothing that root can read: no such file, a link that leads
        # nowhere, a file taken as a folder.
        os.symlink("nowhere", self.path("dangling"))
        host = self.path("app/plugins/plugin.dll")
        cases = [(["bind", "--in-place", "--recursive"], "bound 1, nothing to bind 0, refused 1, passed by 0"),
                 (["unbind", "--in-place", "--recursive"], "unbound 1, not bound by mirelo 0, refused 1, passed by 0"),
                 (["imports", "--recursive"], host + ": 32-bit DLL")]
        for operand in ("missing", "dangling", "app/main.exe/x"):
            for command, line in cases:
                with self.subTest(operand=operand, command=command[0]):
                    rc, out, err = run(*command, self.path(operand), host)
                    errors = [l for l in err.decode().splitlines() if "warning" not in l]
                    self.assertEqual(rc, 1, err)
                    self.assertEqual(len(errors), 1, err)
                    self.assertIn("cannot read " + self.path(operand) + ": ", errors[0])
                    self.assertIn(line + "\n", out.decode())

    def test_a_link_named_is_followed(self):
        # Its file is bound and given back where it stands, with its mode
        # and modification time; the link stays.
        link, main = self.path("app/link.exe"), self.path("app/main.exe")
        for walk in ([], ["--recursive"]):
            for command, want in (("bind", self.bound_by_o(GOOD)), ("unbind", GOOD)):
                with self.subTest(walk=walk, command=command):
                    rc, _, err = run(command, "--in-place", *walk, link)
                    self.assertEqual(rc, 0, err)
                    self.assertEqual(os.readlink(link), "main.exe")
                    self.assertEqual(read(main), want)
                    st = os.stat(main)
                    self.assertEqual((stat.S_IMODE(st.st_mode), st.st_mtime), (0o751, 1e9))

    def test_imports_of_a_folder(self):
        # Reported are the files that bind tries; the others are named with
        # bind's reasons, in JSON and in text.
        rc, out, err = run("bind", "--in-place", "--recursive", "-n", self.path("app"))
        passed = dict(l[len("passed by "):].split(": ", 1) for l in out.decode().splitlines() if l.startswith("passed by "))
        self.assertEqual(len(passed), [what for _, _, what in TREE].count("passed") + len(LINKS), out)
        rc, out, err = run("imports", "--json", "--recursive", self.path("app"))
        self.assertEqual(rc, 0, err)
        reports = json.loads(out)
        tried = sorted(self.path(p) for p, _, what in TREE if what != "passed")
        self.assertEqual([r["file"] for r in reports if "passed_by" not in r], tried)
        self.assertEqual({r["file"]: r["passed_by"] for r in reports if "passed_by" in r}, passed)
        rc, out, err = run("imports", "--recursive", self.path("app"))
        self.assertEqual(rc, 0, err)
        self.assertEqual({l for l in out.decode().splitlines() if l.startswith("passed by ")},
                         {"passed by %s: %s" % item for item in passed.items()})

    def test_usage(self):
        host = self.path("app/main.exe")
        for args in (["bind", "--recursive", "-o", "x", self.path("app")], ["bind", "--in-place", host, "-o", "x"],
                     ["unbind", "--in-place"], ["bind", "--in-place", "--only", "GetOEMCP", host],
                     ["bind", host, host]):
            rc, _, err = run(*args)
            self.assertEqual(rc, 2, args)
            self.assertEqual(len(err.strip().splitlines()), 1, err)
        self.assertFalse(os.path.exists("x"))


def write_tree(root, files):
    for name, data in files.items():
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)


class Folders(unittest.TestCase):
    """A folder's run: the DLLs checked before the walk, taken away by
    unbind, and what the reports and an interrupt say."""

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.d = self.tmp.name
        self.dlls = os.path.join(self.d, "dlls")
        write_tree(self.dlls, {n: named_dll(n.encode()) for n in ("mirelo.dll", "mirelo-bridge.dll")})
        self.env = dict(os.environ, MIRELO_DLL_DIR=self.dlls)

    def tearDown(self):
        self.tmp.cleanup()

    def path(self, name):
        return os.path.join(self.d, name)

    def snapshot(self, root):
        got = {}
        for folder, _, names in os.walk(root):
            for n in names:
                got[os.path.relpath(os.path.join(folder, n), root)] = read(os.path.join(folder, n))
        return got

    def test_dlls_missing_are_one_line_before_the_walk(self):
        if any(os.path.exists(os.path.join(p, "mirelo.dll"))
               for p in (os.path.dirname(MIRELO), "/usr/share/mirelo")):
            self.skipTest("mirelo.dll is installed where the tool looks")
        app = self.path("app")
        write_tree(app, {"p%03d/h.exe" % i: GOOD for i in range(300)})
        before = self.snapshot(app)
        env = dict(os.environ, MIRELO_DLL_DIR=self.path("empty"))
        for args in ([], ["-n"]):
            with self.subTest(args=args):
                rc, out, err = run("bind", "--in-place", "--recursive", "--with-dll", *args, app, env=env)
                self.assertEqual((rc, out, len(err.splitlines())), (1, b"", 1), err)
                self.assertIn("--with-dll: no mirelo.dll in %s" % self.path("empty"), err.decode())
                self.assertIn("MIRELO_DLL_DIR", err.decode())
                self.assertEqual(self.snapshot(app), before)

    def test_unbind_takes_away_the_dlls_that_bind_put(self):
        # Each case: unbind's options, a bound host left read-only (which
        # unbind refuses, so its folder keeps the DLLs), and which copied
        # DLLs are left after unbind.
        theirs = named_dll(b"mirelo.dll") + b"a build of their own"
        both = {"mirelo.dll", "mirelo-bridge.dll"}
        cases = [([], None, set()),
                 (["--keep-dll"], None, both | {"sub/" + n for n in both}),
                 (["-n"], None, both | {"sub/" + n for n in both}),
                 ([], "sub/b.exe", {"sub/" + n for n in both})]
        for args, stays, left in cases:
            with self.subTest(args=args, stays=stays):
                app, original = self.path("app"), self.path("original")
                shutil.rmtree(app, ignore_errors=True)
                shutil.rmtree(original, ignore_errors=True)
                write_tree(original, {"a.exe": GOOD, "sub/b.exe": GOOD, "sub/c.dll": minipe.build(dll=True),
                                      "docs/readme.txt": b"text\n"})
                shutil.copytree(original, app)
                rc, _, err = run("bind", "--in-place", "--recursive", "--with-dll", app, env=self.env)
                self.assertEqual(rc, 0, err)
                if stays:
                    os.chmod(os.path.join(app, stays), 0o444)
                # A DLL of their own beside a host bound without --with-dll stays.
                write_tree(app, {"theirs/mirelo.dll": theirs})
                rc, _, err = run("bind", GOOD_PATH(self), "-o", os.path.join(app, "theirs/t.exe"), "-q")
                self.assertEqual(rc, 0, err)
                rc, out, err = run("unbind", "--in-place", "--recursive", *args, app, env=self.env)
                self.assertEqual(rc, 1 if stays else 0, err)
                self.assertEqual(read(os.path.join(app, "theirs/mirelo.dll")), theirs)
                shutil.rmtree(os.path.join(app, "theirs"))
                copied = {p for p in self.snapshot(app) if os.path.basename(p).startswith("mirelo")}
                self.assertEqual(copied, left, out)
                if args == ["-n"]:
                    self.assertIn("would remove %s: " % os.path.join(app, "mirelo.dll"), out.decode())
                if not args and not stays:
                    diff = subprocess.run(["diff", "-r", original, app], capture_output=True)
                    self.assertEqual((diff.returncode, diff.stdout), (0, b""))

    def test_reports(self):
        # Each case: the command, the host, what standard output must and
        # must not hold, and what standard error must hold.
        bridge = named_dll(b"mirelo-bridge.dll")
        payload = GOOD + b"an archive" * 70
        cases = [
            (["imports"], bridge, ["mirelo's own DLL", "left, as mirelo's own DLL"], ["bind moves"], ""),
            (["imports"], GOOD, ["bind moves"], ["own"], ""),
            (["imports", "--json"], bridge, ['"mirelo_own": true'], [], ""),
            (["imports", "--json"], GOOD, ['"mirelo_own": false'], [], ""),
            (["bind", "-n"], payload, ["would bind 4 imports of {host}:"], [], "{host} carries 700 bytes of data past"),
            (["bind", "-n", "--strip-signature"], SIGNED, [], [], None),
            (["bind", "-n"], GOOD, [], [], None),
            (["unbind", "-q", "-o", "{out}"], "bound", [], ["wrote"], None),
            (["unbind", "-q", "-n"], "bound", [], ["would"], None),
            (["unbind", "-q", "--in-place"], "bound", [], ["wrote"], None),
            (["unbind", "-q", "--in-place", "--recursive", "{folder}"], "bound", [], ["unbound"], None),
        ]
        for command, data, has, lacks, warning in cases:
            with self.subTest(command=command, data=len(data)):
                folder = self.path("r")
                shutil.rmtree(folder, ignore_errors=True)
                host = os.path.join(folder, "h.exe")
                write_tree(folder, {"h.exe": GOOD if data == "bound" else data})
                if data == "bound":
                    self.assertEqual(run("bind", "-q", "--in-place", host)[0], 0)
                words = {"host": host, "out": self.path("out.exe"), "folder": folder}
                args = [a.format(**words) for a in command]
                rc, out, err = run(*args, *([] if "{folder}" in command else [host]))
                self.assertEqual(rc, 0, err)
                for text in has:
                    self.assertIn(text.format(**words), out.decode())
                for text in lacks:
                    self.assertNotIn(text, out.decode())
                if warning is None:
                    self.assertEqual(err, b"")
                elif warning:
                    self.assertIn(warning.format(**words), err.decode())
                    self.assertIn("'mirelo run'", err.decode())
                    self.assertEqual(len(err.decode().splitlines()), 1)

    def test_dry_run_of_a_folder_names_each_host(self):
        app = self.path("app")
        write_tree(app, {"a.exe": GOOD, "sub/b.exe": GOOD, "sub/c.dll": minipe.build(dll=True)})
        rc, out, err = run("bind", "--in-place", "--recursive", "-n", app)
        self.assertEqual(rc, 0, err)
        heads = [l for l in out.decode().splitlines() if l.startswith("would bind ")]
        self.assertEqual([h.split(" of ", 1)[1] for h in heads],
                         [os.path.join(app, n) + ":" for n in ("a.exe", "sub/b.exe", "sub/c.dll")])

    def test_json_results_agree_with_the_text_and_imports(self):
        # The oracles: the text run's summary and passed-by lines, and for
        # each bound file the served imports that imports --json lists.
        app = self.path("app")
        write_tree(app, {"a.exe": GOOD, "sub/c.dll": minipe.build(dll=True), "none.exe": NONE, "signed.exe": SIGNED,
                         "docs/readme.txt": b"text\n"})
        rc, out, _ = run("imports", "--json", "--recursive", app)
        served = {r["file"]: [{k: u[k] for k in ("dll", "name", "slot_rva")} for u in r["served"]]
                  for r in json.loads(out) if "served" in r}
        for command in (["bind"], ["unbind"]):
            if command == ["unbind"]:
                run("bind", "--in-place", "--recursive", "-q", app)
            for dry in ([], ["-n"]) if command == ["bind"] else (["-n"], []):
                with self.subTest(command=command, dry=dry):
                    text_rc, text, _ = run(*command, "--in-place", "--recursive", "-n", app)
                    rc, out, err = run(*command, "--json", "--in-place", "--recursive", *dry, app)
                    self.assertEqual(rc, text_rc, err)
                    results = json.loads(out)
                    summary = results.pop()["summary"]
                    counts = [int(w.split()[-1]) for w in text.decode().splitlines()[-1].split(", ")]
                    self.assertEqual(list(summary.values())[:4], counts)
                    self.assertEqual(summary["dry_run"], bool(dry))
                    passed = {l[len("passed by "):].split(": ", 1)[0] for l in text.decode().splitlines()
                              if l.startswith("passed by ")}
                    self.assertEqual({r["file"] for r in results if r["result"] == "passed_by"}, passed)
                    for r in results:
                        if r["result"] in ("bound", "would bind"):
                            got = [{k: u[k] for k in ("dll", "name", "slot_rva")} for u in r["bound"]]
                            self.assertEqual(got, [u for u in served[r["file"]] if u in got])
                            self.assertEqual(len(got), 4)
                    self.assertEqual(len([r for r in results if r["result"] == "refused"]),
                                     summary["refused"])
        run("bind", "--in-place", "-q", os.path.join(app, "a.exe"))
        rc, out, err = run("unbind", "--json", os.path.join(app, "a.exe"), "-n")
        self.assertEqual(json.loads(out), {"file": os.path.join(app, "a.exe"), "result": "would unbind"})

    def test_an_interrupt_between_files(self):
        # Standard output is left unread until the pipe is half full: the
        # run, which writes more than a pipe holds, cannot have ended when
        # the signal comes. It then ends after the file it is at, with the
        # summary of the files done.
        import fcntl
        import termios
        app = self.path("app")
        write_tree(app, dict({"a%d.exe" % i: GOOD for i in range(3)},
                             **{"p%04d.txt" % i: b"text" for i in range(3000)}))
        for sig, status in ((signal.SIGINT, 130), (signal.SIGTERM, 143)):
            with self.subTest(sig=sig):
                p = subprocess.Popen([MIRELO, "bind", "--in-place", "--recursive", app],
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                size = fcntl.fcntl(p.stdout.fileno(), 1032)  # F_GETPIPE_SZ
                waiting = bytearray(4)
                while struct.unpack("<i", waiting)[0] < size // 2:
                    fcntl.ioctl(p.stdout.fileno(), termios.FIONREAD, waiting)
                    time.sleep(0.01)
                p.send_signal(sig)
                out, err = p.communicate()
                self.assertEqual(p.returncode, status, err)
                lines = out.decode().splitlines()
                passed = len([l for l in lines if l.startswith("passed by ")])
                self.assertLess(passed, 3000)
                self.assertEqual(lines[-1], "bound 3, nothing to bind 0, refused 0, passed by %d" % passed)
                self.assertIn("after %d of 3003 files" % (3 + passed), err.decode())
                bound = TestBound.get(self)
                for i in range(3):
                    self.assertEqual(read(os.path.join(app, "a%d.exe" % i)), bound)
                self.assertEqual(run("unbind", "--in-place", "--recursive", "-q", app)[0], 0)


def GOOD_PATH(case):
    path = case.path("good.exe")
    with open(path, "wb") as f:
        f.write(GOOD)
    return path


class TestBound:
    @staticmethod
    def get(case):
        out = case.path("good.bound")
        rc, _, err = run("bind", GOOD_PATH(case), "-o", out, "-q")
        case.assertEqual(rc, 0, err)
        return read(out)


if __name__ == "__main__":
    MIRELO = sys.argv.pop(1)
    # The text commands follow the locale: every test runs them under C,
    # where they take code page 1257 bytes, whatever the caller's; a test
    # of another locale names it.
    for variable in LOCALE_VARIABLES:
        os.environ.pop(variable, None)
    os.environ["LC_ALL"] = "C"
    unittest.main(verbosity=1)
