"""The tests' one model of the module's text rules, built from those rules
and from Python's codecs, never from the module's tables: the case map of
code page 1251, the order of the 256 byte weights, and the comparison.

Python tests import it; gen_oracle.py writes what it yields into the C++
tests' header.
"""
import string


def case_1251(b, upper):
    """Byte b read as a character of code page 1251, its case mapped by
    Python's Unicode data; the byte of the result when code page 1251 holds
    a single character for it, else b."""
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


def _cp1251(chars):
    return list(chars.encode("cp1251"))


def _letter_pairs(smalls):
    """Each small letter, then its capital, as bytes of code page 1251."""
    out = []
    for c in smalls:
        out += _cp1251(c + c.upper())
    return out


def _cyrillic():
    # The Russian alphabet without ё, and after which letter each of the
    # other letters of code page 1251 stands.
    after = {"г": "ґѓ", "д": "ђ", "е": "ёє", "з": "ѕ", "и": "ії", "й": "ј", "к": "ќ", "л": "љ", "н": "њ",
             "т": "ћ", "у": "ў", "ч": "џ"}
    smalls = ""
    for k in range(32):
        c = chr(0x0430 + k)
        smalls += c + after.get(c, "")
    return _letter_pairs(smalls)


def _latin():
    out = []
    for c in string.ascii_lowercase:
        out += [ord(c), ord(c.upper())]
        if c == "n":
            out += _cp1251("№")
        if c == "t":
            out += _cp1251("™")
    return out


def _order():
    unordered = set(b"'-+<=>")
    punctuation = [ord(c) for c in string.punctuation if ord(c) not in unordered]
    by_weight = (list(range(0x00, 0x09)) + list(range(0x0E, 0x20)) + [0x7F, 0x98]
                 + [0x27, 0x2D] + _cp1251("\u00ad\u2013\u2014")
                 + [0x20] + _cp1251("\u00a0") + list(range(0x09, 0x0E))
                 + sorted(punctuation) + _cp1251("¦‘’‚“”„‹›")
                 + [0x2B, 0x3C, 0x3D, 0x3E]
                 + _cp1251("±«»¤§©¬®°µ¶·†‡•…‰€")
                 + list(range(0x30, 0x3A)) + _latin() + _cyrillic())
    assert sorted(by_weight) == list(range(256)), "the order must hold every byte once"
    return bytes(by_weight)


BY_WEIGHT = _order()  # the bytes in ascending order of weight
WEIGHT = {b: w for w, b in enumerate(BY_WEIGHT)}

IGNORE_CASE = 0x1
STRING_SORT = 0x1000
LESS, EQUAL, GREATER = 1, 2, 3


def compare(flags, s1, n1, s2, n2):
    """CompareStringA's result for bytes s1 and s2 with counts n1 and n2.
    A negative count means the string ends at its zero byte, which is taken
    to follow the bytes given; a count of n reads at most n bytes.

    The state and the steps are those of the rules: two cursors that only
    move forward, an end for each that a cursor is only tested against
    (None for a negative count), a first and a current difference and a
    stop flag."""
    ignore_case = bool(flags & IGNORE_CASE)
    word_sort = not flags & STRING_SORT
    text = (s1 + b"\0", s2 + b"\0")
    end = (n1 if n1 >= 0 else None, n2 if n2 >= 0 else None)
    cursor = [0, 0]

    def byte(k):
        return text[k][cursor[k]]

    def weight(k):
        b = byte(k)
        return WEIGHT[case_1251(b, True) if ignore_case else b]

    def at_end(k):
        return cursor[k] == end[k]

    state = {"first": 0, "current": 0, "stop": False}

    def pass_over(k):
        while byte(k) in b"'-":
            cursor[k] += 1
            if at_end(k):
                state["stop"] = True
                return

    while not (at_end(0) or at_end(1)):
        if word_sort:
            if state["first"] == 0:
                state["first"] = weight(0) - weight(1)
            pass_over(0)
            pass_over(1)
            if state["stop"]:
                break
        state["current"] = weight(0) - weight(1)
        if state["current"] != 0 or byte(0) == 0 or byte(1) == 0:
            break
        cursor[0] += 1
        cursor[1] += 1

    r = state["current"] or state["first"]
    if r == 0:
        if at_end(0):
            r = -1 if not at_end(1) and byte(1) != 0 else 0
        elif at_end(1):
            r = 1 if byte(0) != 0 else 0
    return LESS if r < 0 else EQUAL if r == 0 else GREATER
