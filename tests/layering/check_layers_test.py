#!/usr/bin/env python3
"""Runs scripts/check_layers.py on small fixture trees: a clean tree passes,
and each include that goes up a layer, or sideways between two commands,
makes it fail naming the file and line."""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                      "scripts", "check_layers.py")

# A small tree with every layer and only downward includes.
CLEAN_TREE = {
    "platform/kestkutils/include/kcore/symbol.h": "",
    "platform/dom/include/dom/node.h": '#include "kcore/symbol.h"\n',
    "platform/kestg/include/kgeom/geometry.h": '#include "dom/node.h"\n',
    "platform/kestk/include/kestk/view.h": '#include "kgeom/geometry.h"\n',
    "platform/kestk/src/view.cc": '#include "kestk/view.h"\n#include <vector>\n',
    "platform/kestk/src/http_module.cc": '#include "kestk/view.h"\n',
    "platform/kestg/src/impl.h": "",
    "platform/kestg/src/impl.cc": '#include "impl.h"\n#include "kcore/symbol.h"\n',
    "watermark/export.h": "",
    "watermark/inifile/ini_file.h": '#include "watermark/export.h"\n',
    "watermark/data/wm_data.h": '#include "watermark/inifile/ini_file.h"\n',
    "watermark/data/wm_data.cc": '#include "watermark/data/wm_data.h"\n'
                                 '#include "kestk/view.h"\n',
    "watermark/display/wm_markup.h": '#include "watermark/data/wm_data.h"\n',
    "watermark/host/view.h": '#include "watermark/display/wm_markup.h"\n',
    "tools/watermark/session/status.h": '#include "watermark/host/view.h"\n',
    "tools/watermark/cli/options.h":
        '#include "tools/watermark/session/status.h"\n',
    "tools/watermark/lint/lint.h": "",
    "tools/watermark/lint/lint_command.cc":
        '#include "tools/watermark/lint/lint.h"\n'
        '#include "tools/watermark/cli/options.h"\n',
    "tools/watermark/models/models_command.cc":
        '#include "tools/watermark/cli/options.h"\n',
    "tools/watermark/check/page_sweep.h":
        '#include "tools/watermark/lint/lint.h"\n',
    "tools/watermark/render/guides.cc":
        '#include "tools/watermark/check/page_sweep.h"\n',
    "tools/watermark/main.cc": '#include "tools/watermark/cli/options.h"\n',
    "tests/support/temp_dir.h": "",
    "tests/watermark/data/wm_data_test.cc":
        '#include "support/temp_dir.h"\n'
        '#include "tools/watermark/session/status.h"\n',
    "fuzz/lint_fuzz.cc": '#include "support/temp_dir.h"\n',
}

# (file added or replaced, its text, what the message must name)
UPWARD_CASES = [
    ("watermark/data/probe.cc", '#include "watermark/display/wm_markup.h"\n',
     "watermark/data/probe.cc:1: includes watermark/display/wm_markup.h"),
    ("watermark/inifile/probe.cc", '\n#include "watermark/data/wm_data.h"\n',
     "watermark/inifile/probe.cc:2: includes watermark/data/wm_data.h"),
    ("watermark/display/probe.h", '#include "watermark/host/view.h"\n',
     "watermark/display/probe.h:1"),
    ("watermark/host/probe.cc", '#include "tools/watermark/session/status.h"\n',
     "layer tools/watermark/session above layer watermark/host"),
    ("watermark/data/probe.cc", '#  include <support/temp_dir.h>\n',
     "layer tests above layer watermark/data"),
    ("tools/watermark/session/probe.cc", '#include "support/temp_dir.h"\n',
     "layer tests above layer tools/watermark/session"),
    ("platform/kestk/src/probe.cc", '#include "watermark/inifile/ini_file.h"\n',
     "layer watermark/inifile above layer platform/kestk"),
    ("platform/kestg/src/probe.cc", '#include "../../../watermark/export.h"\n',
     "platform/kestg/src/probe.cc:1"),
    # A header the tree does not hold is judged by the layer it names.
    ("watermark/data/probe.cc", '#include "watermark/display/gone.h"\n',
     "includes watermark/display/gone.h"),
    # The platform's libraries, each on the ones below it.
    ("platform/kestg/src/probe.cc", '#include "kestk/view.h"\n',
     "layer platform/kestk above layer platform/kestg"),
    ("platform/kestkutils/src/probe.cc", '#include "kgeom/geometry.h"\n',
     "layer platform/kestg above layer platform/kestkutils"),
    ("platform/dom/include/dom/probe.h", '#include <kestk/view.h>\n',
     "layer platform/kestk above layer platform/dom"),
    # Inside the command: the session under the command line, the command
    # line under the commands, and commands that do not meet.
    ("tools/watermark/session/probe.cc",
     '#include "tools/watermark/cli/options.h"\n',
     "layer tools/watermark/cli above layer tools/watermark/session"),
    ("tools/watermark/cli/probe.cc",
     '#include "tools/watermark/render/guides.h"\n',
     "layer tools/watermark/render above layer tools/watermark/cli"),
    ("tools/watermark/lint/probe.cc",
     '#include "tools/watermark/check/page_sweep.h"\n',
     "layer tools/watermark/check above layer tools/watermark/lint"),
    ("tools/watermark/models/probe.cc",
     '#include "tools/watermark/lint/lint.h"\n',
     "layer tools/watermark/lint beside layer tools/watermark/models"),
    ("tools/watermark/session/probe.h", '#include "tools/watermark/main.h"\n',
     "layer tools/watermark above layer tools/watermark/session"),
    ("tests/probe_test.cc", '#include "fuzz/lint_fuzz.cc"\n',
     "layer fuzz above layer tests"),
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

    def test_include_not_below_fails_naming_it(self):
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
