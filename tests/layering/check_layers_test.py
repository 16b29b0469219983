#!/usr/bin/env python3
"""Runs scripts/check_layers.py on small fixture trees: a clean tree passes,
and each kind of upward include makes it fail naming the file and line."""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                      "scripts", "check_layers.py")

# A small tree with every layer and only downward includes.
CLEAN_TREE = {
    "platform/kestk/include/kestk/view.h": "",
    "platform/kestk/src/view.cc": '#include "kestk/view.h"\n#include <vector>\n',
    "platform/kestg/src/impl.h": "",
    "platform/kestg/src/impl.cc": '#include "impl.h"\n',
    "watermark/export.h": "",
    "watermark/inifile/ini_file.h": '#include "watermark/export.h"\n',
    "watermark/data/wm_data.h": '#include "watermark/inifile/ini_file.h"\n',
    "watermark/data/wm_data.cc": '#include "watermark/data/wm_data.h"\n'
                                 '#include "kestk/view.h"\n',
    "watermark/display/wm_markup.h": '#include "watermark/data/wm_data.h"\n',
    "watermark/host/view.cc": '#include "watermark/display/wm_markup.h"\n',
    "tools/watermark/status.h": '#include "watermark/host/view.h"\n',
    "tests/support/temp_dir.h": "",
    "tests/watermark/data/wm_data_test.cc":
        '#include "support/temp_dir.h"\n#include "tools/watermark/status.h"\n',
}

# (file added or replaced, its text, what the message must name)
UPWARD_CASES = [
    ("watermark/data/probe.cc", '#include "watermark/display/wm_markup.h"\n',
     "watermark/data/probe.cc:1: includes watermark/display/wm_markup.h"),
    ("watermark/inifile/probe.cc", '\n#include "watermark/data/wm_data.h"\n',
     "watermark/inifile/probe.cc:2: includes watermark/data/wm_data.h"),
    ("watermark/display/probe.h", '#include "watermark/host/view.h"\n',
     "watermark/display/probe.h:1"),
    ("watermark/host/probe.cc", '#include "tools/watermark/status.h"\n',
     "layer tools above layer watermark/host"),
    ("watermark/data/probe.cc", '#  include <support/temp_dir.h>\n',
     "layer tests above layer watermark/data"),
    ("tools/watermark/probe.cc", '#include "support/temp_dir.h"\n',
     "layer tests above layer tools"),
    ("platform/kestk/src/probe.cc", '#include "watermark/inifile/ini_file.h"\n',
     "layer watermark/inifile above layer platform"),
    ("platform/kestg/src/probe.cc", '#include "../../../watermark/export.h"\n',
     "platform/kestg/src/probe.cc:1"),
    # A header the tree does not hold is judged by the layer it names.
    ("watermark/data/probe.cc", '#include "watermark/display/gone.h"\n',
     "includes watermark/display/gone.h"),
]


def write_tree(root, files):
    for rel, text in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)


def run(root):
    return subprocess.run([sys.executable, SCRIPT, root],
                          capture_output=True, text=True)


class CheckLayersTest(unittest.TestCase):
    def test_clean_tree_passes(self):
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, CLEAN_TREE)
            result = run(root)
            self.assertEqual(0, result.returncode, result.stdout)

    def test_upward_include_fails_naming_it(self):
        for rel, text, want in UPWARD_CASES:
            with self.subTest(rel=rel, text=text), \
                    tempfile.TemporaryDirectory() as root:
                write_tree(root, CLEAN_TREE)
                write_tree(root, {rel: text})
                result = run(root)
                self.assertEqual(1, result.returncode, result.stdout)
                self.assertIn(want, result.stdout)

    def test_build_trees_are_not_sources(self):
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, CLEAN_TREE)
            write_tree(root, {
                "cmake-out/CMakeCache.txt": "",
                "cmake-out/watermark/data/gen.cc":
                    '#include "watermark/host/view.h"\n'})
            self.assertEqual(0, run(root).returncode)


if __name__ == "__main__":
    unittest.main()
