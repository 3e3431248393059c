#!/usr/bin/env python3
"""The man page keeps up with the tool: groff formats it without a warning,
and every command of `mirelo --help` has its own section there, with every
option of the command's usage line.

usage: man_page.py PATH_TO_MIRELO PATH_TO_MIRELO.1
"""
import re
import shutil
import subprocess
import sys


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
    usage = subprocess.run([mirelo, "--help"], capture_output=True, text=True, check=True).stdout
    commands = [l.split()[0] for l in usage.split("commands:\n")[1].split("\n\n")[0].splitlines()]
    for command in commands:
        line = subprocess.run([mirelo, command, "--help"], capture_output=True, text=True,
                              check=True).stdout.splitlines()[0]
        if command not in sections:
            problems.append("no section for %s" % command)
            continue
        for option in re.findall(r"(?:(?<=\s)|(?<=\[))--?[a-z][a-z-]*", line):
            if option not in sections[command]:
                problems.append("%s: option %s is not in the man page" % (command, option))
    for p in problems:
        print(p)
    print("%d commands checked, %d problems" % (len(commands), len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
