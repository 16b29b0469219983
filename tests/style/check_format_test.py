#!/usr/bin/env python3
"""Runs scripts/check_format.py on small fixture trees: formatted files pass,
a file clang-format would change fails naming it, and build trees are not
looked at."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.join(HERE, "..", "..")
SCRIPT = os.path.join(SOURCE, "scripts", "check_format.py")

FORMATTED = "int Add(int a, int b) { return a + b; }\n"
UNFORMATTED = "int Add( int a,int b ){return a+b;}\n"


def run(root):
    return subprocess.run([sys.executable, SCRIPT, root],
                          capture_output=True, text=True)


class CheckFormatTest(unittest.TestCase):
    def tree(self, files):
        root = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, root)
        shutil.copy(os.path.join(SOURCE, ".clang-format"), root)
        for rel, text in files.items():
            path = os.path.join(root, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)
        return root

    def test_formatted_files_pass(self):
        root = self.tree({"a/x.cc": FORMATTED, "a/x.h": FORMATTED,
                          "notes.txt": UNFORMATTED})
        result = run(root)
        self.assertEqual(0, result.returncode, result.stdout + result.stderr)

    def test_a_file_to_change_fails_naming_it(self):
        root = self.tree({"a/x.cc": FORMATTED, "b/y.h": UNFORMATTED})
        result = run(root)
        self.assertEqual(1, result.returncode, result.stdout)
        self.assertIn("b/y.h", result.stderr)
        self.assertNotIn("a/x.cc", result.stderr)

    def test_build_trees_are_not_sources(self):
        root = self.tree({"a/x.cc": FORMATTED,
                          "out-tree/CMakeCache.txt": "",
                          "out-tree/gen.cc": UNFORMATTED,
                          "build-asan/gen.cc": UNFORMATTED})
        self.assertEqual(0, run(root).returncode)


if __name__ == "__main__":
    unittest.main()
