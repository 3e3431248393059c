#!/usr/bin/env python3
"""The man page keeps up with the tool: groff formats it without a warning,
every command of `mirelo --help` (one line each, saying what it does) has
its own section there, with every option of the command's usage line,
every option that a command's help lists stands under OPTIONS with the
same help line, and no command's help lists a -o that its usage lacks;
ENVIRONMENT names the variables that the tool reads, FILES the package's
folder.

usage: man_page.py PATH_TO_MIRELO PATH_TO_MIRELO.1
"""
import re
import shutil
import subprocess
import sys


def options_text(text):
    """The OPTIONS section as plain text: macros' arguments in their place
    (alternating fonts joined without spaces), escapes dropped."""
    section = text.split(".SH OPTIONS\n", 1)[1].split("\n.SH ", 1)[0]
    words = []
    for line in section.splitlines():
        if line.startswith("."):
            macro, _, rest = line.partition(" ")
            args = re.findall(r'"([^"]*)"|(\S+)', rest)
            args = [a or b for a, b in args]
            words.append(("" if len(macro) == 3 else " ").join(args))
        else:
            words.append(line)
    plain = " ".join(words).replace("\\-", "-")
    plain = re.sub(r"\\f[RBIP]", "", plain)
    return " ".join(plain.split())


def help_options(help_text):
    """(option, help line) of each line under "options:" in a command's help."""
    rows = []
    for line in help_text.split("\noptions:\n", 1)[1].splitlines():
        m = re.match(r"\s+(?:-\w, )?(--[a-z0-9-]+)(?:\[=\S+\]| \S+)?\s{2,}(.+)$", line)
        if m:
            rows.append(m.groups())
    return rows


def main():
    mirelo, page = sys.argv[1], sys.argv[2]
    text = open(page, encoding="utf-8").read()
    problems = []
    if shutil.which("groff"):
        p = subprocess.run(["groff", "-man", "-Tutf8", "-ww", "-z", page], capture_output=True, text=True)
        if p.returncode != 0 or p.stderr.strip():
            problems.append("groff: " + p.stderr.strip())
    sections = {}
    for line in text.splitlines():
        if line.startswith(".SS "):
            words = line[4:].replace("\\-", "-").split()
            sections[words[0]] = " ".join(words[1:])
    options = options_text(text)
    usage = subprocess.run([mirelo, "--help"], capture_output=True, text=True, check=True).stdout
    commands = [l.split()[0] for l in usage.split("commands:\n")[1].split("\n\n")[0].splitlines()]
    # One line for each command: its name, then what it does.
    for l in usage.split("commands:\n")[1].split("\n\n")[0].splitlines():
        if len(l.split()) < 3 or len(l) > 100 or "[" in l:
            problems.append("mirelo --help: %r is no line saying what a command does" % l)
    for command in commands:
        help_text = subprocess.run([mirelo, command, "--help"], capture_output=True, text=True, check=True).stdout
        line = help_text.splitlines()[0]
        listed = help_options(help_text)
        if not listed:
            problems.append("%s: its help lists no options" % command)
        for option, words in listed:
            if words not in options:
                problems.append("%s: %s's help line %r is not under OPTIONS" % (command, option, words))
        # A command that writes nothing of its own is offered no -o.
        if not re.search(r"[\s\[]-o\b", line) and "--output" in help_text:
            problems.append("%s: its help lists -o, which its usage does not" % command)
        if command not in sections:
            problems.append("no section for %s" % command)
            continue
        for option in re.findall(r"(?:(?<=\s)|(?<=\[))--?[a-z][a-z-]*", line):
            if option not in sections[command]:
                problems.append("%s: option %s is not in the man page" % (command, option))
    # What the tool reads of its environment, and where the package puts it.
    for section, names in (("ENVIRONMENT", ["MIRELO_DLL_DIR", "MIRELO_TRACE", "WINEPREFIX", "LC_ALL", "LC_CTYPE",
                                            "LANG"]), ("FILES", ["/usr/share/mirelo"])):
        m = re.search(r"^\.SH %s\n(.*?)^\.SH " % section, text, re.S | re.M)
        body = m.group(1).replace("\\-", "-") if m else ""
        problems += ["%s does not name %s" % (section, n) for n in names if n not in body]
    for p in problems:
        print(p)
    print("%d commands checked, %d problems" % (len(commands), len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
