#!/usr/bin/env python3
"""Expected answers for the tests, from independent sources: the locale
values as Unicode text, encoded to code page 1257 by Python's own codec, and
published code page data (Python's codecs) for the byte maps.

Writes two C++ headers: gen_oracle.py DIR/oracle.h writes oracle.h and,
beside it, compare_cases.h (the comparison model's answers).
"""
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import collation  # noqa: E402

# The 110 locale values of Latvian, item by item, as text.
LOCALE_VALUES = [
    (0x0001, 'LOCALE_ILANGUAGE', "0426"),
    (0x0002, 'LOCALE_SLANGUAGE', "Latvian"),
    (0x0003, 'LOCALE_SABBREVLANGNAME', "LVI"),
    (0x0004, 'LOCALE_SNATIVELANGNAME', "latviešu"),
    (0x0005, 'LOCALE_ICOUNTRY', "371"),
    (0x0006, 'LOCALE_SCOUNTRY', "Latvia"),
    (0x0007, 'LOCALE_SABBREVCTRYNAME', "LVA"),
    (0x0008, 'LOCALE_SNATIVECTRYNAME', "Latvija"),
    (0x0009, 'LOCALE_IDEFAULTLANGUAGE', "0426"),
    (0x000A, 'LOCALE_IDEFAULTCOUNTRY', "371"),
    (0x000B, 'LOCALE_IDEFAULTCODEPAGE', "775"),
    (0x000C, 'LOCALE_SLIST', ";"),
    (0x000D, 'LOCALE_IMEASURE', "0"),
    (0x000E, 'LOCALE_SDECIMAL', ","),
    (0x000F, 'LOCALE_STHOUSAND', " "),
    (0x0010, 'LOCALE_SGROUPING', "3;0"),
    (0x0011, 'LOCALE_IDIGITS', "2"),
    (0x0012, 'LOCALE_ILZERO', "1"),
    (0x0013, 'LOCALE_SNATIVEDIGITS', "0123456789"),
    (0x0014, 'LOCALE_SCURRENCY', "Ls"),
    (0x0015, 'LOCALE_SINTLSYMBOL', "LVL"),
    (0x0016, 'LOCALE_SMONDECIMALSEP', ","),
    (0x0017, 'LOCALE_SMONTHOUSANDSEP', " "),
    (0x0018, 'LOCALE_SMONGROUPING', "3;0"),
    (0x0019, 'LOCALE_ICURRDIGITS', "2"),
    (0x001A, 'LOCALE_IINTLCURRDIGITS', "2"),
    (0x001B, 'LOCALE_ICURRENCY', "3"),
    (0x001C, 'LOCALE_INEGCURR', "8"),
    (0x001D, 'LOCALE_SDATE', "."),
    (0x001E, 'LOCALE_STIME', ":"),
    (0x001F, 'LOCALE_SSHORTDATE', "yyyy.MM.dd."),
    (0x0020, 'LOCALE_SLONGDATE', "dddd, yyyy'. gada 'd. MMMM"),
    (0x0021, 'LOCALE_IDATE', "2"),
    (0x0022, 'LOCALE_ILDATE', "1"),
    (0x0023, 'LOCALE_ITIME', "1"),
    (0x0024, 'LOCALE_ICENTURY', "1"),
    (0x0025, 'LOCALE_ITLZERO', "0"),
    (0x0026, 'LOCALE_IDAYLZERO', "1"),
    (0x0027, 'LOCALE_IMONLZERO', "1"),
    (0x0028, 'LOCALE_S1159', ""),
    (0x0029, 'LOCALE_S2359', ""),
    (0x002A, 'LOCALE_SDAYNAME1', "pirmdiena"),
    (0x002B, 'LOCALE_SDAYNAME2', "otrdiena"),
    (0x002C, 'LOCALE_SDAYNAME3', "trešdiena"),
    (0x002D, 'LOCALE_SDAYNAME4', "ceturtdiena"),
    (0x002E, 'LOCALE_SDAYNAME5', "piektdiena"),
    (0x002F, 'LOCALE_SDAYNAME6', "sestdiena"),
    (0x0030, 'LOCALE_SDAYNAME7', "svētdiena"),
    (0x0031, 'LOCALE_SABBREVDAYNAME1', "Pr"),
    (0x0032, 'LOCALE_SABBREVDAYNAME2', "Ot"),
    (0x0033, 'LOCALE_SABBREVDAYNAME3', "Tr"),
    (0x0034, 'LOCALE_SABBREVDAYNAME4', "Ce"),
    (0x0035, 'LOCALE_SABBREVDAYNAME5', "Pk"),
    (0x0036, 'LOCALE_SABBREVDAYNAME6', "Se"),
    (0x0037, 'LOCALE_SABBREVDAYNAME7', "Sv"),
    (0x0038, 'LOCALE_SMONTHNAME1', "janvāris"),
    (0x0039, 'LOCALE_SMONTHNAME2', "februāris"),
    (0x003A, 'LOCALE_SMONTHNAME3', "marts"),
    (0x003B, 'LOCALE_SMONTHNAME4', "aprīlis"),
    (0x003C, 'LOCALE_SMONTHNAME5', "maijs"),
    (0x003D, 'LOCALE_SMONTHNAME6', "jūnijs"),
    (0x003E, 'LOCALE_SMONTHNAME7', "jūlijs"),
    (0x003F, 'LOCALE_SMONTHNAME8', "augusts"),
    (0x0040, 'LOCALE_SMONTHNAME9', "septembris"),
    (0x0041, 'LOCALE_SMONTHNAME10', "oktobris"),
    (0x0042, 'LOCALE_SMONTHNAME11', "novembris"),
    (0x0043, 'LOCALE_SMONTHNAME12', "decembris"),
    (0x0044, 'LOCALE_SABBREVMONTHNAME1', "Jan"),
    (0x0045, 'LOCALE_SABBREVMONTHNAME2', "Feb"),
    (0x0046, 'LOCALE_SABBREVMONTHNAME3', "Mar"),
    (0x0047, 'LOCALE_SABBREVMONTHNAME4', "Apr"),
    (0x0048, 'LOCALE_SABBREVMONTHNAME5', "Mai"),
    (0x0049, 'LOCALE_SABBREVMONTHNAME6', "Jūn"),
    (0x004A, 'LOCALE_SABBREVMONTHNAME7', "Jūl"),
    (0x004B, 'LOCALE_SABBREVMONTHNAME8', "Aug"),
    (0x004C, 'LOCALE_SABBREVMONTHNAME9', "Sep"),
    (0x004D, 'LOCALE_SABBREVMONTHNAME10', "Okt"),
    (0x004E, 'LOCALE_SABBREVMONTHNAME11', "Nov"),
    (0x004F, 'LOCALE_SABBREVMONTHNAME12', "Dec"),
    (0x0050, 'LOCALE_SPOSITIVESIGN', ""),
    (0x0051, 'LOCALE_SNEGATIVESIGN', "-"),
    (0x0052, 'LOCALE_IPOSSIGNPOSN', "1"),
    (0x0053, 'LOCALE_INEGSIGNPOSN', "1"),
    (0x0054, 'LOCALE_IPOSSYMPRECEDES', "0"),
    (0x0055, 'LOCALE_IPOSSEPBYSPACE', "1"),
    (0x0056, 'LOCALE_INEGSYMPRECEDES', "0"),
    (0x0057, 'LOCALE_INEGSEPBYSPACE', "1"),
    (0x0058, 'LOCALE_FONTSIGNATURE', "\u0007"),
    (0x0059, 'LOCALE_SISO639LANGNAME', "lv"),
    (0x005A, 'LOCALE_SISO3166CTRYNAME', "LV"),
    (0x1001, 'LOCALE_SENGLANGUAGE', "Latvian"),
    (0x1002, 'LOCALE_SENGCOUNTRY', "Latvia"),
    (0x1003, 'LOCALE_STIMEFORMAT', "H:mm:ss"),
    (0x1004, 'LOCALE_IDEFAULTANSICODEPAGE', "1257"),
    (0x1005, 'LOCALE_ITIMEMARKPOSN', "0"),
    (0x1006, 'LOCALE_SYEARMONTH', "yyyy. MMMM"),
    (0x1007, 'LOCALE_SENGCURRNAME', "Latvian Lats"),
    (0x1008, 'LOCALE_SNATIVECURRNAME', "Lats"),
    (0x1009, 'LOCALE_ICALENDARTYPE', "1"),
    (0x100A, 'LOCALE_IPAPERSIZE', "9"),
    (0x100B, 'LOCALE_IOPTIONALCALENDAR', "0"),
    (0x100C, 'LOCALE_IFIRSTDAYOFWEEK', "0"),
    (0x100D, 'LOCALE_IFIRSTWEEKOFYEAR', "2"),
    (0x100E, 'LOCALE_SMONTHNAME13', ""),
    (0x100F, 'LOCALE_SABBREVMONTHNAME13', ""),
    (0x1010, 'LOCALE_INEGNUMBER', "1"),
    (0x1011, 'LOCALE_IDEFAULTMACCODEPAGE', "10029"),
    (0x1012, 'LOCALE_IDEFAULTEBCDICCODEPAGE', "500"),
    (0x1013, 'LOCALE_SSORTNAME', "Default"),
    (0x1014, 'LOCALE_IDIGITSUBSTITUTION', "1"),
]

def c_bytes(b):
    return "{" + ", ".join("0x%02X" % x for x in b) + "}" if b else "{0}"


def decode_or_none(codec, b):
    try:
        return ord(bytes([b]).decode(codec))
    except UnicodeDecodeError:
        return None


def table16(name, codec):
    """256 UTF-16 units of a single-byte code page; 0xFFFF where it has none."""
    vals = []
    for b in range(256):
        u = decode_or_none(codec, b)
        vals.append(0xFFFF if u is None or u > 0xFFFF else u)
    body = ",\n".join("    " + ", ".join("0x%04X" % v for v in vals[r * 16:r * 16 + 16]) for r in range(16))
    return "inline constexpr std::uint16_t %s[256] = {\n%s,\n};\n" % (name, body)


def table8(name, vals):
    body = ",\n".join("    " + ", ".join("0x%02X" % v for v in vals[r * 16:r * 16 + 16]) for r in range(16))
    return "inline constexpr std::uint8_t %s[256] = {\n%s,\n};\n" % (name, body)


def c_string(b):
    return '"' + "".join("\\x%02x" % x for x in b) + '"'


def compare_cases(count=40000, seed=20261222):
    """Random short strings over the bytes that matter to the walk (passed
    over, zero, case pairs, a soft hyphen), with every kind of count and
    flags with bits outside the two that are read, and the model's result."""
    rng = random.Random(seed)
    alphabet = b"-'aAbB\0\xe0\xc0 \xadc"
    flag_set = (0, collation.IGNORE_CASE, collation.STRING_SORT, collation.IGNORE_CASE | collation.STRING_SORT,
                0xFFFFFFFF, 0x70000F0E)

    def make():
        n = rng.randrange(6)
        s = bytes(rng.choice(alphabet) for _ in range(n))
        kind = rng.randrange(4)
        count = (-1, n, rng.randrange(n) if n else 0, -2 - rng.randrange(100))[kind]
        return s, count
    rows = ["// Generated by tests/oracle/gen_oracle.py; do not edit.", "#pragma once", "#include <cstdint>", "",
            "namespace oracle {", "",
            "struct CompareCase { const char* s1; int size1; int count1; const char* s2; int size2; int count2;",
            "                    std::uint32_t flags; int result; };",
            "inline constexpr CompareCase kCompareCases[] = {"]
    for _ in range(count):
        (s1, n1), (s2, n2) = make(), make()
        flags = rng.choice(flag_set)
        rows.append("    {%s, %d, %d, %s, %d, %d, 0x%Xu, %d}," % (
            c_string(s1), len(s1), n1, c_string(s2), len(s2), n2, flags, collation.compare(flags, s1, n1, s2, n2)))
    rows += ["};", "}  // namespace oracle"]
    return rows


def main(out):
    parts = ["// Generated by tests/oracle/gen_oracle.py; do not edit.", "#pragma once", "#include <cstdint>", "",
             "namespace oracle {", ""]
    parts.append("struct LocaleValue { std::uint32_t item; const char* name; int size; unsigned char bytes[40]; };")
    parts.append("inline constexpr LocaleValue kLocaleValues[] = {")
    for item, name, text in LOCALE_VALUES:
        b = text.encode("cp1257") + b"\0"
        assert len(b) <= 40
        parts.append("    {0x%04X, \"%s\", %d, %s}," % (item, name, len(b), c_bytes(b)))
    parts.append("};")
    parts.append("inline constexpr int kLocaleValueCount = %d;" % len(LOCALE_VALUES))
    parts.append("")
    parts.append("// Published code page data; 0xFFFF marks a byte the code page leaves undefined.")
    parts.append(table16("kCp1257", "cp1257"))
    parts.append(table16("kCp1251", "cp1251"))
    parts.append(table16("kCp866", "cp866"))
    parts.append("// Code page 1251 case mapping by Python's Unicode database.")
    parts.append(table8("kCp1251Upper", [collation.case_1251(b, True) for b in range(256)]))
    parts.append(table8("kCp1251Lower", [collation.case_1251(b, False) for b in range(256)]))
    parts.append("// The bytes in ascending order of weight, built from the collation's rules.")
    parts.append(table8("kByWeight", list(collation.BY_WEIGHT)))
    parts.append("}  // namespace oracle")
    with open(out, "w") as f:
        f.write("\n".join(parts) + "\n")
    with open(os.path.join(os.path.dirname(out), "compare_cases.h"), "w") as f:
        f.write("\n".join(compare_cases()) + "\n")


if __name__ == "__main__":
    main(sys.argv[1])
