#!/usr/bin/env python3
"""Runs scripts/check_definition_names.py on small fixture trees: names the
key table states may be written only there; each way of spelling one in
code makes the check fail naming the file and line, and the same words with
other meanings pass."""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                      "..", "scripts", "check_definition_names.py")

TABLE = """
constexpr Section kDrawingSection = {"drawing", 0, true};
constexpr Section kMarginSection = {"margin", -1, false};
constexpr Key kTopMargin = With{GlobalKey(kMarginSection, "top", Int(0))};
constexpr Key kNumText = PageKey("numtext", Int(0));
constexpr Key kText = With{TextKey("text", Text("Label"))}.MakesPrimitive();
constexpr Key kAngle = With{TextKey("angle", Int(45))}.Doc("`angleN=30`");
constexpr Key kFrame = LegacyKey(KeyPlace::kImage, "frame", kFrameLegacy);
"""

# Code that uses the same words otherwise, and names in comments.
CLEAN = r"""
// "angle" + n would spell a key; so would ini.Find(section, "top").
/* the "[margin]" section */
void Json(Writer& json, const Model& m) {
  json.Set("type", "text").Set("text", m.GetText());
  const char quote = '"';
  const Scene kScenes[] = {{kDrawing, "drawing"}, {kModel, "model"}};
  add(o.top, "top");
  Warn(std::string("the text ") + quote + " is drawn");
  const char* noun = is_text ? "text" : "image";
  Describe("drawing2");
}
"""

# (code, what the message must name)
SPELLED = [
    ('std::string k = "angle" + std::to_string(n);\n', 'x.cc:1: "angle"'),
    ('\n  return name == "drawing";\n', 'x.cc:2: "drawing"'),
    ('bool b = "margin" != s;\n', '"margin"'),
    ('auto* e = ini.Find(section, "top");\n', '"top"'),
    ('ok = IsKnownKey("drawing", key);\n', '"drawing"'),
    ('m = key + " has no effect without diagonal" + n;\n'
     'm += " turned by angle" + n;\n', 'x.cc:2: " turned by angle"'),
    ('m = "set angle12 first";\n', '"set angle12 first"'),
    ('m = "write top=5";\n', '"write top=5"'),
    ('m = "see the [margin] section";\n', '"see the [margin] section"'),
    ('k = (is_text ? "text" : "image2") + index;\n', '"text"'),
    ('k = (image ? "frame" : "x") + std::to_string(i);\n', '"frame"'),
]


def run(root):
    return subprocess.run([sys.executable, SCRIPT, root], capture_output=True,
                          text=True, check=False)


class CheckDefinitionNames(unittest.TestCase):

    def make_tree(self, root, extra):
        files = {"watermark/data/definition_keys.cc": TABLE,
                 "tools/watermark/clean.cc": CLEAN,
                 "tests/watermark/data/t_test.cc": 'k = "angle" + n;\n',
                 "bench/b.cc": 'k = "angle" + n;\n'}
        files.update(extra)
        for path, text in files.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as f:
                f.write(text)

    def test_clean_tree_passes(self):
        with tempfile.TemporaryDirectory() as root:
            self.make_tree(root, {})
            result = run(root)
            self.assertEqual(0, result.returncode, result.stdout)
            self.assertEqual("", result.stdout)

    def test_each_spelling_fails_at_its_line(self):
        for code, named in SPELLED:
            with self.subTest(code=code):
                with tempfile.TemporaryDirectory() as root:
                    self.make_tree(root, {"watermark/display/x.cc": code})
                    result = run(root)
                    self.assertEqual(1, result.returncode, result.stdout)
                    self.assertIn("watermark/display/x.cc:", result.stdout)
                    self.assertIn(named, result.stdout)
                    self.assertEqual(1, len(result.stdout.splitlines()),
                                     result.stdout)

    def test_a_table_without_rows_is_an_error(self):
        with tempfile.TemporaryDirectory() as root:
            self.make_tree(root, {"watermark/data/definition_keys.cc": ""})
            result = run(root)
            self.assertNotEqual(0, result.returncode)
            self.assertIn("no rows", result.stderr)


if __name__ == "__main__":
    unittest.main()
