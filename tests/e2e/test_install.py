#!/usr/bin/env python3
"""End-to-end test of the installation: what `cmake --install` puts under a prefix runs on its
own, away from the build tree.

Usage: test_install.py PATH_TO_CMAKE BUILD_DIR VERSION
"""
import os
import subprocess
import sys
import tempfile
import unittest

CMAKE = BUILD = VERSION = None
SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
TIMEOUT = 120
INSTALLED = {
    "bin/trisolo",
    "bin/trisolo-tools",
    "share/doc/trisolo/README.md",
    "share/doc/trisolo/docs/learning-curve.svg",
}
TOOL_COMMANDS = [b"show", b"export", b"check", b"eval", b"curve"]


def files_under(root):
    found = set()
    for folder, _, names in os.walk(root):
        for name in names:
            found.add(os.path.relpath(os.path.join(folder, name), root))
    return found


def read(path):
    with open(path, "rb") as f:
        return f.read()


class Install(unittest.TestCase):
    def install(self, tmp, prefix, destdir):
        env = dict(os.environ)
        env.pop("DESTDIR", None)
        if destdir is not None:
            env["DESTDIR"] = os.path.join(tmp, destdir)
        p = subprocess.run([CMAKE, "--install", BUILD, "--prefix", prefix], capture_output=True,
                           timeout=TIMEOUT, env=env)
        self.assertEqual(p.returncode, 0, p.stdout + p.stderr)

    def test_installed_programs_and_documents_work_from_the_prefix(self):
        cases = [
            # prefix given to cmake (None: under the temporary folder), DESTDIR, where it lands
            (None, None, "usr"),
            ("/opt/trisolo", "stage", "stage/opt/trisolo"),
        ]
        for prefix, destdir, lands in cases:
            with self.subTest(prefix=prefix, destdir=destdir), \
                    tempfile.TemporaryDirectory() as tmp:
                self.install(tmp, prefix or os.path.join(tmp, "usr"), destdir)
                root = os.path.join(tmp, lands)
                self.assertEqual(files_under(tmp), {os.path.join(lands, f) for f in INSTALLED})
                env = dict(os.environ, TRISOLO_SEED="3")
                trisolo = os.path.join(root, "bin", "trisolo")
                tools = os.path.join(root, "bin", "trisolo-tools")
                p = subprocess.run([trisolo, "--version"], capture_output=True,
                                   timeout=TIMEOUT, env=env, cwd=tmp)
                self.assertEqual((p.returncode, p.stdout, p.stderr),
                                 (0, b"trisolo %s\n" % VERSION.encode(), b""))
                p = subprocess.run([trisolo, "5", "t.dat", "3"], capture_output=True,
                                   timeout=TIMEOUT, env=env, cwd=tmp)
                self.assertEqual(p.returncode, 0, p.stderr)
                self.assertTrue(p.stdout.endswith(b"Programma concluso correttamente\n"))
                p = subprocess.run([tools, "help"], capture_output=True, timeout=TIMEOUT,
                                   env=env, cwd=tmp)
                self.assertEqual(p.returncode, 0, p.stderr)
                for command in TOOL_COMMANDS:
                    self.assertIn(command, p.stdout)
                p = subprocess.run([tools, "check", "t.dat"], capture_output=True,
                                   timeout=TIMEOUT, env=env, cwd=tmp)
                self.assertEqual(p.returncode, 0, p.stdout + p.stderr)
                doc = os.path.join(root, "share", "doc", "trisolo")
                self.assertEqual(read(os.path.join(doc, "README.md")),
                                 read(os.path.join(SOURCE, "README.md")))
                self.assertEqual(read(os.path.join(doc, "docs", "learning-curve.svg")),
                                 read(os.path.join(SOURCE, "docs", "learning-curve.svg")))


if __name__ == "__main__":
    CMAKE = sys.argv[1]
    BUILD = os.path.abspath(sys.argv[2])
    VERSION = sys.argv[3]
    unittest.main(argv=[sys.argv[0], "-v"] + sys.argv[4:])
