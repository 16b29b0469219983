// watermark check: every page of a definition laid out on the page shapes
// an author designs for, and what would go wrong on each.

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "kestk/markup.h"
#include "kestloader/url.h"
#include "kestmu/primitives.h"
#include "tools/watermark/check/page_shape.h"
#include "tools/watermark/check/page_sweep.h"
#include "tools/watermark/check/section_primitives.h"
#include "tools/watermark/check/text_font.h"
#include "tools/watermark/cli/commands.h"
#include "tools/watermark/lint/lint.h"
#include "tools/watermark/lint/lint_text.h"
#include "tools/watermark/lint/located_ini.h"
#include "tools/watermark/lint/page_sections.h"
#include "tools/watermark/session/definition.h"
#include "tools/watermark/session/scene_table.h"
#include "tools/watermark/session/session.h"
#include "tools/watermark/session/status.h"

namespace wmtool {
namespace {

// The displayed file's name when --file does not give one: a name of a
// usual length, so that a text that shows it takes the room it will take.
constexpr char kSampleFileName[] = "P-1042-bracket-assembly-rev-C.pdf";

// The options of a view of `kind`, without the ones that it ignores (and
// would warn about).
ViewOptions ViewOptionsFor(ViewOptions view, const SceneKind& kind) {
  view.scene = &kind;
  if (!view.file) view.file = kSampleFileName;
  if (!kind.model_instance) {
    view.component.reset();
    view.root.reset();
    view.path.reset();
    view.properties.clear();
  }
  if (!kind.picture) view.background.clear();
  return view;
}

class Checker {
 public:
  Checker(const Definition& definition, const std::vector<PageShape>& shapes,
          const ViewOptions& view)
      : definition_(definition), shapes_(shapes), view_(view) {}

  // Checks the page that views of `kind` show. False with `failure` set
  // when the definition cannot be shown at all.
  [[nodiscard]] bool CheckPage(const SceneKind& kind,
                               const SectionPrimitives& primitives,
                               Failure* failure) {
    const std::unique_ptr<Session> session =
        Session::Open(definition_, ViewOptionsFor(view_, kind),
                      /*wait_for_images=*/false, failure);
    if (!session) return false;
    const std::string where = "[" + primitives.section + "] ";
    if (!session->WaitForImages()) {
      Add(primitives.lines.empty() ? 1 : primitives.lines.front(),
          where +
              "the page's images did not load in time; they are not "
              "checked");
    }
    for (const Session::FailedImage& image : session->GetFailedImages()) {
      if (image.primitive >= primitives.lines.size()) continue;
      Add(primitives.lines[image.primitive],
          where + primitives.names[image.primitive] + " " +
              Quote(image.reference) + " cannot be loaded" +
              (image.reason.empty() ? "" : ": " + OneLine(image.reason, 200)) +
              "; it is not drawn");
    }
    const kestk::Markup& markup = session->markup();
    const kcore::SmartPtr<kestmu::MarkupData> content = markup.GetContent();
    if (!content) return true;
    for (const PageShape& shape : shapes_) {
      // Drawn as the view draws its markups: on screen when visible, on
      // paper when printed.
      if (shape.print ? !markup.IsPrinted() : !markup.GetVisibility()) continue;
      kestmu::Primitives drawn;
      const std::vector<PageMark> marks =
          LayOutMarks(*content, shape.GetPageSetup(),
                      shape.print ? kestk::RenderMedium::kPaper
                                  : kestk::RenderMedium::kScreen,
                      &drawn);
      for (const PlacementFinding& f :
           CheckPlacement(marks, shape, primitives.section, primitives.names)) {
        if (f.model < primitives.lines.size()) {
          Add(primitives.lines[f.model], f.message);
        }
      }
      for (const PageMark& mark : marks) {
        if (!mark.is_text || mark.model >= primitives.lines.size()) continue;
        CheckFont(*mark.layout, primitives, mark.model);
      }
    }
    return true;
  }

  // Adds a finding, unless the same was added before.
  void Add(int64_t line, std::string message,
           LintFinding::Severity severity = LintFinding::Severity::kWarning) {
    const LintFinding finding{line, std::move(message), severity};
    if (std::find(findings_.begin(), findings_.end(), finding) ==
        findings_.end()) {
      findings_.push_back(finding);
    }
  }

  // The findings, by line; each said once.
  std::vector<LintFinding> Take() {
    std::stable_sort(findings_.begin(), findings_.end(),
                     [](const LintFinding& a, const LintFinding& b) {
                       return a.line < b.line;
                     });
    return std::move(findings_);
  }

 private:
  void CheckFont(const kestfont::TrivialTextLayout& layout,
                 const SectionPrimitives& primitives, size_t model) {
    const std::string where = "[" + primitives.section + "] ";
    const std::string& name = primitives.names[model];
    if (layout.GetFace()) {
      const int64_t font_line = primitives.font_lines[model];
      const std::string replaced = DescribeFontReplacement(
          *layout.GetFace(), font_line != 0 ? primitives.font_keys[model]
                                            : "the default font of " + name);
      if (!replaced.empty()) {
        Add(font_line != 0 ? font_line : primitives.lines[model],
            where + replaced);
      }
    }
    const GlyphFindings glyphs = DescribeGlyphCoverage(layout, name);
    // Characters drawn in another face still draw: a note.
    if (!glyphs.substituted.empty()) {
      Add(primitives.lines[model], where + glyphs.substituted,
          LintFinding::Severity::kNote);
    }
    if (!glyphs.missing.empty()) {
      Add(primitives.lines[model], where + glyphs.missing);
    }
  }

  const Definition& definition_;
  const std::vector<PageShape>& shapes_;
  const ViewOptions& view_;
  std::vector<LintFinding> findings_;
};

}  // namespace

int RunCheck(const Options& options) {
  std::vector<PageShape> shapes;
  for (const std::string& text : options.shapes) {
    const std::optional<PageShape> shape = ParsePageShape(text);
    if (!shape) {
      return Report(kExitUsage,
                    "--shape: '" + text +
                        "' is not a page shape (a4, letter, a3, each also "
                        "-landscape; WxH; print:WxH; any with @DPI)");
    }
    shapes.push_back(*shape);
  }
  if (shapes.empty()) shapes = DefaultPageShapes();

  Result<DefinitionText> read = ReadNamedDefinition(options.definition);
  if (!read.ok()) return Report(read.failure());
  const Definition& definition = read->definition;
  const std::string& bytes = read->bytes;
  const LocatedIni ini = ReadLocatedIni(bytes);
  Checker checker(definition, shapes, options.view);
  if (const std::optional<std::string> nothing =
          DescribeNoPageSection(bytes, ini)) {
    checker.Add(1, *nothing);
  }
  // Each page that a view shows (the markup page is shown by none), as the
  // first kind of scene that shows it.
  for (int type = 0; type < watermark::WMData::kNumViewTypes; ++type) {
    const auto page = static_cast<watermark::WMData::EViewType>(type);
    const SceneKind* kind = SceneKindShowing(page);
    if (kind == nullptr) continue;
    const SectionPrimitives primitives =
        FindSectionPrimitives(ini, watermark::WMData::GetSectionName(page));
    if (primitives.names.empty()) continue;
    Failure failure;
    if (!checker.CheckPage(*kind, primitives, &failure)) return Report(failure);
  }
  const std::vector<LintFinding> findings = checker.Take();
  const std::string shown = kestloader::WithoutUrlUserInfo(definition.shown);
  for (const LintFinding& finding : findings) {
    const std::string line =
        kestloader::WithoutUrlUserInfo(FormatFinding(shown, finding)) + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
  }
  if (std::fflush(stdout) != 0)
    return Report(kExitUsage, "cannot write to standard output");
  const bool act_on = std::any_of(
      findings.begin(), findings.end(), [&](const LintFinding& finding) {
        return options.strict ||
               finding.severity == LintFinding::Severity::kWarning;
      });
  return act_on ? kExitLintFindings : kExitOk;
}

}  // namespace wmtool
