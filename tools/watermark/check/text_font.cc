/*
 * Turns what the font library reports about a text's face and glyph coverage into one-line
 * messages, quoting names and listing characters by code point.
 */
#include "tools/watermark/check/text_font.h"

#include <cstdio>
#include <vector>

#include "kcore/text_encoding.h"
#include "tools/watermark/lint/lint_text.h"

namespace wmtool {
namespace {

constexpr size_t kMaxListed = 12;

// "机" (U+673A), "密" (U+5BC6) and 3 more.
std::string ListCharacters(const std::wstring& characters) {
  std::string text;
  // At most 12 are listed: given 15 characters, the first 12 are named and " and 3 more" follows.
  const size_t listed = std::min(characters.size(), kMaxListed);
  for (size_t i = 0; i < listed; ++i) {
    if (i > 0) text += ", ";
    char code[16];
    // At least four hex digits are written, so a space shows as U+0020.
    std::snprintf(code, sizeof code, "U+%04X",
                  static_cast<unsigned>(characters[i]));
    text += Quote(kcore::WideStrToUtf8(characters.substr(i, 1))) + " (" + code +
            ")";
  }
  if (characters.size() > listed) {
    text += " and " + std::to_string(characters.size() - listed) + " more";
  }
  return text;
}

std::string Families(const std::vector<std::string>& families) {
  std::string text;
  for (size_t i = 0; i < families.size(); ++i) {
    // Joins with commas and a final "and": three families give "A", "B" and "C", and one gives
    // just "A".
    if (i > 0) text += i + 1 == families.size() ? " and " : ", ";
    text += Quote(families[i]);
  }
  return text;
}

}  // namespace

std::string DescribeFontReplacement(const kestfont::FontFace& face,
                                    const std::string& key) {
  // Only a replacement by the default face is worth a message; any other outcome gives an empty
  // string.
  if (face.GetReplacement() != kestfont::FontFace::Replacement::kDefaultFace) {
    return "";
  }
  return key + " " + Quote(face.GetRequestedName().str()) +
         " is not installed: the text is drawn in " + Quote(face.GetFamily()) +
         ", the default face of its style, and its lines are longer or "
         "shorter than in the family named";
}

GlyphFindings DescribeGlyphCoverage(const kestfont::TrivialTextLayout& layout,
                                    const std::string& key) {
  const kestfont::TrivialTextLayout::GlyphCoverage coverage =
      layout.GetGlyphCoverage();
  GlyphFindings findings;
  if (!coverage.substituted.empty()) {
    // Without a face, the message names "the font".
    const std::string family =
        layout.GetFace() ? Quote(layout.GetFace()->GetFamily()) : "the font";
    findings.substituted = key + ": " + family + " cannot draw " +
                           ListCharacters(coverage.substituted) +
                           "; they are drawn in " +
                           Families(coverage.substitute_families);
  }
  // Missing and substituted characters are judged separately, so either message may be empty while
  // the other is set.
  if (!coverage.missing.empty()) {
    findings.missing = key + ": no installed font can draw " +
                       ListCharacters(coverage.missing) +
                       "; they show as boxes";
  }
  return findings;
}

}  // namespace wmtool
