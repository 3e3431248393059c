#!/usr/bin/env python3
"""End-to-end tests of the `mirelo` command-line tool. Expected bytes come
from Python's codecs (cp1257 for the conversions, cp1251 and cp866 for the
case and OEM maps), not from the module's tables.

usage: test_cli.py PATH_TO_MIRELO
"""
import os
import subprocess
import sys
import tempfile
import unittest

MIRELO = None
UNDEFINED_1257 = {0xA1: 0xF8FC, 0xA5: 0xF8FD}


def run(*args, stdin=b""):
    p = subprocess.run([MIRELO, *args], input=stdin, capture_output=True)
    return p.returncode, p.stdout, p.stderr


def cp1257_char(b):
    if b in UNDEFINED_1257:
        return chr(UNDEFINED_1257[b])
    try:
        return bytes([b]).decode("cp1257")
    except UnicodeDecodeError:
        return chr(b)  # the other undefined bytes stand for the unit of the same value


def cp1251_case(b, upper):
    try:
        c = bytes([b]).decode("cp1251")
    except UnicodeDecodeError:
        return b
    m = c.upper() if upper else c.lower()
    if len(m) != 1 or m == c:
        return b
    try:
        return m.encode("cp1251")[0]
    except UnicodeEncodeError:
        return b


class Conversions(unittest.TestCase):
    def test_decode_every_byte(self):
        rc, out, err = run("decode", stdin=bytes(range(256)))
        self.assertEqual(rc, 0, err)
        self.assertEqual(out.decode("utf-8"), "".join(cp1257_char(b) for b in range(256)))

    def test_encode_round_trip_and_default(self):
        text = "".join(cp1257_char(b) for b in range(256))
        rc, out, _ = run("encode", stdin=text.encode("utf-8"))
        self.assertEqual((rc, out), (0, bytes(range(256))))
        rc, out, _ = run("encode", stdin="Мир ī 😀".encode("utf-8"))
        self.assertEqual((rc, out), (0, b"??? \xee ??"))  # a pair of surrogates gives two

    def test_encode_strict_and_invalid_utf8(self):
        rc, out, err = run("encode", "--strict", stdin="Rīga Мир".encode("utf-8"))
        self.assertEqual(rc, 1)
        self.assertEqual(err.decode().strip().count("\n"), 0)
        self.assertIn("U+041C at byte 6", err.decode())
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
        self.assertEqual((rc, up), (0, bytes(cp1251_case(b, True) for b in range(256))))
        rc, lo, _ = run("lower", stdin=data)
        self.assertEqual((rc, lo), (0, bytes(cp1251_case(b, False) for b in range(256))))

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


if __name__ == "__main__":
    MIRELO = sys.argv.pop(1)
    unittest.main(verbosity=1)
