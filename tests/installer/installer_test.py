#!/usr/bin/env python3
"""mirelo-setup.exe under Wine, in a fresh prefix of its own: made from an
install of the win32 build (../cpack_from_install.cmake, so nothing is
built), installed silently into its default folder and into one chosen
with /D= (with blanks in its name), installed again over itself, and
uninstalled silently.

The files it puts are held to the build's install tree (and its programs
and DLLs, byte for byte, to the build's bin/), its keys, read back with
Wine's `reg query`, to the tables of doc/installer.md, and the keys that
an export of HKCU gains to those keys and the keys above them. The verb
"Run in Latvian" is invoked on a windowed host through the shell
(shell_verb.exe: ShellExecuteExW), and the host must be told 0x0426; so
must it through a plain shortcut to it (the verb on .lnk), and through
the shortcut that the verb "Create a Latvian shortcut" puts on the
desktop, read back through the shell's interface (shell_link.exe). After
the uninstall, the export of HKCU and the listing of the prefix's drive
are as they were before the install.

usage: installer_test.py --source DIR --build DIR --prefix DIR --cmake EXE --cpack EXE
                         --shell-verb EXE --shell-link EXE --host EXE
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
from xml.etree import ElementTree

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "bind"))
from run_hosts import windows_path  # noqa: E402

A = None
ENV = None
LANG_LINE = "lang 0426"  # GetUserDefaultLangID of a host bound to mirelo.dll
HOST_EXIT = 0x26  # windowed_host.exe's exit code: the language's low byte
UNINSTALL_LIST = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"  # "Apps and features", per user


def wine(*args, check=True):
    """A program under Wine, its output read from files: the prefix's
    services, started with the server's first program, hold open the output
    they inherit until the server ends, so a pipe's end would come seconds
    after the program's."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        p = subprocess.run(["wine", *args], env=ENV, stdout=out, stderr=err, stdin=subprocess.DEVNULL, timeout=120)
        out.seek(0)
        err.seek(0)
        text, errors = out.read().decode("utf-8", errors="replace"), err.read().decode(errors="replace")
    if check and p.returncode != 0:
        raise AssertionError("wine %s: exit %d\n%s" % (" ".join(args), p.returncode, errors))
    return text


def wait_for_wine():
    """Every process of the prefix ended: the uninstaller runs on from its
    copy in %TEMP% after the one that was started has returned."""
    subprocess.run(["wineserver", "-w"], env=ENV, check=True, timeout=120)


def doc_tables():
    """The files and the keys of doc/installer.md: the first column of the
    table under "## Files", and {key: {value: (type, data)}} under "##
    Registry keys", data with <INSTDIR> in it."""
    with open(os.path.join(A.source, "doc", "installer.md"), encoding="utf-8") as f:
        text = f.read()

    def rows(title):
        section = text.split("\n## %s\n" % title, 1)[1].split("\n## ", 1)[0]
        out = [[c.strip() for c in line.strip("|").split("|")] for line in section.splitlines()
               if line.startswith("| `")]
        return [[c[1:-1] if c.startswith("`") else c for c in row] for row in out]

    files = {row[0] for row in rows("Files")}
    keys = {}
    for key, value, kind, data in rows("Registry keys"):
        values = keys.setdefault(key, {})
        values["(Default)" if value == "(default)" else value] = (kind, "0x" + data if kind == "REG_DWORD" else data)
    return files, keys


def reg_query(key):
    """`reg query HKCU\\KEY /s` as {key under HKCU: {value: (type, data)}};
    a value named twice in one key fails."""
    found, current = {}, None
    for line in wine("reg", "query", "HKCU\\" + key, "/s", check=False).splitlines():
        if line.startswith("HKEY_CURRENT_USER\\"):
            current = found.setdefault(line[len("HKEY_CURRENT_USER\\"):], {})
        elif line.startswith("    ") and current is not None:
            name, kind, data = (line.strip().split("    ", 2) + [""])[:3]
            if name in current:
                raise AssertionError("%s names %s twice" % (key, name))
            current[name] = (kind, data.strip())
    return found


def export_hkcu(folder):
    """HKCU as Wine's `reg export` writes it: {key: lines of its values}."""
    path = os.path.join(folder, "hkcu.reg")
    wine("reg", "export", "HKCU", windows_path(path), "/y")
    with open(path, encoding="utf-16") as f:
        text = f.read()
    os.remove(path)
    keys, current = {}, None
    for line in text.splitlines():
        m = re.fullmatch(r"\[HKEY_CURRENT_USER\\?(.*)\]", line)
        if m:
            current = keys.setdefault(m.group(1), [])
        elif line and current is not None:
            current.append(line)
    return keys


def drive_listing():
    """The folders and files of the prefix's C: drive, but for the empty
    folder in %TEMP% where the uninstaller's copy ran (~nsuN.tmp), which
    NSIS's uninstaller leaves once its copy is gone."""
    drive = os.path.join(A.prefix, "drive_c")
    found = {os.path.relpath(os.path.join(d, n), drive) for d, dirs, names in os.walk(drive) for n in dirs + names}
    return {f for f in found if not (re.fullmatch(r"users/[^/]+/Temp/~nsu\d+\.tmp", f)
                                     and not os.listdir(os.path.join(drive, f)))}


def tree(folder):
    """The files under `folder`, as Windows paths relative to it."""
    return {os.path.relpath(os.path.join(d, n), folder).replace("/", "\\")
            for d, _, names in os.walk(folder) for n in names}


def unix_path(windows):
    """A C: path of the prefix as a path of this machine."""
    drive, rest = windows.split(":", 1)
    assert drive.upper() == "C", windows
    return os.path.join(A.prefix, "drive_c", *[p for p in rest.split("\\") if p])


class Installer(unittest.TestCase):
    maxDiff = None

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.stage = os.path.join(cls.tmp.name, "stage")
        config = os.path.join(cls.tmp.name, "CPackConfig.cmake")
        subprocess.run([A.cmake, "-DBUILD=" + A.build, "-DSTAGE=" + cls.stage, "-DCONFIG=" + config, "-P",
                        os.path.join(A.source, "tests", "cpack_from_install.cmake")], check=True, capture_output=True)
        pack = os.path.join(cls.tmp.name, "pack")
        subprocess.run([A.cpack, "--config", config, "-G", "NSIS", "-B", pack], check=True, capture_output=True)
        cls.setup = os.path.join(pack, "mirelo-setup.exe")
        # The verb's host and the folder it runs in, with blanks in their names.
        cls.hosts = os.path.join(cls.tmp.name, "windowed hosts")
        cls.work = os.path.join(cls.tmp.name, "work folder")
        for d in (cls.hosts, cls.work):
            os.makedirs(d)
        shutil.copy(A.host, os.path.join(cls.hosts, "app.exe"))
        shutil.copy(A.shell_verb, os.path.join(cls.tmp.name, "shell_verb.exe"))
        shutil.copy(A.shell_link, os.path.join(cls.tmp.name, "shell_link.exe"))
        shutil.rmtree(A.prefix, ignore_errors=True)
        subprocess.run(["wineboot", "-i"], env=ENV, check=True, capture_output=True, timeout=180)
        wait_for_wine()
        cls.local = wine("cmd", "/c", "echo %LOCALAPPDATA%").strip()
        # The prefix's desktop is a link to the desktop of whoever runs the
        # test: a folder of the prefix's own instead, for the shortcut verb.
        cls.desktop = unix_path(wine("cmd", "/c", "echo %USERPROFILE%").strip() + "\\Desktop")
        if os.path.islink(cls.desktop):
            os.remove(cls.desktop)
        os.makedirs(cls.desktop, exist_ok=True)
        cls.files, cls.keys = doc_tables()

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def install(self, *switches):
        """The installer with `switches` as the words of its command line, as
        a user types them: "/D=C:\\My Tools" unquoted, as NSIS takes it."""
        wine(windows_path(self.setup), "/S", *" ".join(switches).split())

    def installed(self, instdir, before):
        """The files and keys of an install into `instdir` (a C: path), and
        what the export of HKCU gained on `before`."""
        folder = unix_path(instdir)
        self.assertEqual(self.files, tree(self.stage) | {"Uninstall.exe"})  # the doc's list is the install tree's
        self.assertEqual(tree(folder), self.files)
        for name in tree(self.stage):
            with open(os.path.join(folder, *name.split("\\")), "rb") as f, \
                 open(os.path.join(self.stage, *name.split("\\")), "rb") as g:
                self.assertEqual(f.read(), g.read(), name)
        for name in os.listdir(os.path.join(self.stage, "bin")):
            with open(os.path.join(folder, "bin", name), "rb") as f, \
                 open(os.path.join(A.build, "bin", name), "rb") as g:
                self.assertEqual(f.read(), g.read(), name)
        want = {k: {n: (t, d.replace("<INSTDIR>", instdir)) for n, (t, d) in v.items()} for k, v in self.keys.items()}
        got = {}
        for root in ("Software\\Classes", UNINSTALL_LIST):
            got.update(reg_query(root))
        self.assertEqual({k: got.get(k) for k in want}, want)
        entries = [k for k, v in got.items()
                   if k.startswith(UNINSTALL_LIST + "\\") and v.get("DisplayName", ("", ""))[1].startswith("mirelo")]
        self.assertEqual(entries, [UNINSTALL_LIST + "\\mirelo"])
        # Nothing else: each key that HKCU gained is one of the table's or
        # above one, and no key that it had changed.
        after = export_hkcu(self.tmp.name)
        gained = {k for k in after if k not in before}
        self.assertEqual({k for k in gained if not any(w == k or w.startswith(k + "\\") for w in want)}, set())
        self.assertEqual({k for k in before if after.get(k) != before[k]}, set())

    def verb(self, cls, text, target):
        """The verb whose menu text is `text`, of class `cls` (exefile,
        lnkfile), invoked on `target` through the shell, as Explorer runs
        it: its exit code, and what the host wrote where it ran."""
        key, = [k for k, v in self.keys.items() if v.get("(Default)") == ("REG_SZ", text)
                and k.startswith("Software\\Classes\\%s\\" % cls)]
        cls_key, verb = key.rsplit("\\shell\\", 1)
        answers = os.path.join(self.work, "windowed_host.txt")
        if os.path.exists(answers):
            os.remove(answers)
        out = wine(os.path.join(self.tmp.name, "shell_verb.exe"), cls_key, verb, windows_path(target),
                   windows_path(self.work)).strip()
        if not os.path.exists(answers):
            return out, None
        with open(answers, encoding="ascii") as f:
            return out, f.read().splitlines()

    def link(self, *args):
        """shell_link.exe: a link read back, made or started."""
        return wine(os.path.join(self.tmp.name, "shell_link.exe"), *args, check=False)

    def verbs(self, instdir):
        """Each verb on the host, on a plain shortcut to it, and the shortcut
        that the second verb makes, started."""
        app = os.path.join(self.hosts, "app.exe")
        answered = (str(HOST_EXIT), [LANG_LINE])
        self.assertEqual(self.verb("exefile", "Run in Latvian (mirelo)", app), answered)
        plain = os.path.join(self.hosts, "app.lnk")
        self.link("--make", windows_path(plain), windows_path(app), "", windows_path(self.work), windows_path(app), "0")
        self.assertEqual(self.verb("lnkfile", "Run in Latvian (mirelo)", plain), answered)
        # The shortcut runs in the program's folder, or in the plain link's.
        for cls, target, runs_in in (("exefile", app, self.hosts), ("lnkfile", plain, self.work)):
            with self.subTest(shortcut_of=cls):
                self.assertEqual(self.verb(cls, "Create a Latvian shortcut (mirelo)", target), ("0", None))
                made = os.path.join(self.desktop, "app (Latvian).lnk")
                try:
                    self.assertTrue(os.path.exists(made), "the verb put no %s on the desktop" % os.path.basename(made))
                    fields = {}
                    for line in self.link(windows_path(made)).splitlines():
                        word, *units = line.split()
                        fields[word] = "".join(chr(int(u, 16)) for u in units) if word != "index" else units[0]
                    self.assertEqual(fields.get("target"), instdir + "\\bin\\mirelow.exe", fields)
                    self.assertEqual(fields.get("args"), 'run "%s"' % windows_path(app))
                    self.assertEqual(fields.get("folder"), windows_path(runs_in))
                    answers = os.path.join(runs_in, "windowed_host.txt")
                    if os.path.exists(answers):
                        os.remove(answers)
                    self.link("--run", windows_path(made))
                    with open(answers, encoding="ascii") as f:
                        self.assertEqual(f.read().splitlines(), [LANG_LINE])
                finally:
                    if os.path.exists(made):
                        os.remove(made)
        os.remove(plain)

    def test_asks_for_no_administrator(self):
        # What Windows reads before it starts the program: the level in the
        # manifest of its resources (asInvoker: as the user who starts it).
        with open(self.setup, "rb") as f:
            data = f.read()
        manifest = re.search(rb"<assembly.*?</assembly>", data, re.S)
        self.assertIsNotNone(manifest)
        levels = [e.get("level") for e in ElementTree.fromstring(manifest.group(0)).iter()
                  if e.tag.endswith("}requestedExecutionLevel")]
        self.assertEqual(levels, ["asInvoker"])

    def test_install_verb_reinstall_uninstall(self):
        default = self.local + "\\Programs\\mirelo"
        for name, switches, instdir, user_file in (
            ("default folder", [], default, None),
            ("chosen folder", ["/D=C:\\My Tools\\mirelo here"], "C:\\My Tools\\mirelo here", "my notes.txt"),
        ):
            with self.subTest(name):
                # The folder above the chosen one is the user's, there before.
                os.makedirs(os.path.dirname(unix_path(instdir)), exist_ok=True)
                before = export_hkcu(self.tmp.name)
                listing = drive_listing()
                self.install(*switches)
                self.installed(instdir, before)
                self.verbs(instdir)
                # Again over the first, with no /D=: into the same folder,
                # every file current, every key once.
                stale = os.path.join(unix_path(instdir), "bin", "mirelo.dll")
                with open(stale, "wb") as f:
                    f.write(b"stale")
                self.install()
                self.installed(instdir, before)
                if user_file:
                    with open(os.path.join(unix_path(instdir), user_file), "w") as f:
                        f.write("the user's own\n")
                wine(instdir + "\\Uninstall.exe", "/S")
                wait_for_wine()
                if user_file:
                    folder = unix_path(instdir)
                    self.assertEqual(os.listdir(folder) if os.path.isdir(folder) else None, [user_file])
                    shutil.rmtree(unix_path(instdir))
                self.assertEqual(export_hkcu(self.tmp.name), before)
                now = drive_listing()
                self.assertEqual((sorted(now - listing), sorted(listing - now)), ([], []))


if __name__ == "__main__":
    ap = argparse.ArgumentParser()
    for opt in ("--source", "--build", "--prefix", "--cmake", "--cpack", "--shell-verb", "--shell-link", "--host"):
        ap.add_argument(opt, required=True)
    A = ap.parse_args()
    A.prefix = os.path.abspath(A.prefix)
    ENV = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    ENV.update(WINEPREFIX=A.prefix, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
    unittest.main(argv=sys.argv[:1], verbosity=2)
