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
#include "tools/watermark/commands.h"
#include "tools/watermark/definition.h"
#include "tools/watermark/lint/lint.h"
#include "tools/watermark/lint/lint_text.h"
#include "tools/watermark/lint/located_ini.h"
#include "tools/watermark/scene_setup.h"
#include "tools/watermark/session.h"
#include "tools/watermark/status.h"

namespace wmtool {
namespace {

// The scene kinds whose views show the pages; the "markup" page is shown
// by none.
constexpr SceneKind kPageScenes[] = {SceneKind::kDrawing, SceneKind::kModel,
                                     SceneKind::kImage, SceneKind::kDocument,
                                     SceneKind::kEcad};

// The displayed file's name when --file does not give one: a name of a
// usual length, so that a text that shows it takes the room it will take.
constexpr char kSampleFileName[] = "P-1042-bracket-assembly-rev-C.pdf";

// The options of a view of `kind`, without the ones that it ignores (and
// would warn about).
ViewOptions ViewOptionsFor(ViewOptions view, SceneKind kind) {
  view.scene = kind;
  if (!view.file) view.file = kSampleFileName;
  if (!HasModelInstance(kind)) {
    view.component.reset();
    view.root.reset();
    view.path.reset();
    view.properties.clear();
  }
  if (!ShowsPicture(kind)) view.background.clear();
  return view;
}

class Checker {
 public:
  Checker(const Definition& definition, const std::vector<PageShape>& shapes,
          const ViewOptions& view)
      : definition_(definition), shapes_(shapes), view_(view) {}

  // Checks the page that views of `kind` show. False with `failure` set
  // when the definition cannot be shown at all.
  bool CheckPage(SceneKind kind, const SectionPrimitives& primitives,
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
    const std::string glyphs = DescribeGlyphCoverage(layout, name);
    if (!glyphs.empty()) Add(primitives.lines[model], where + glyphs);
  }

  void Add(int64_t line, std::string message) {
    const LintFinding finding{line, std::move(message)};
    if (std::find(findings_.begin(), findings_.end(), finding) ==
        findings_.end()) {
      findings_.push_back(finding);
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
    if (!shape)
      return Report(kExitUsage, "--shape " + text + ": no such shape");
    shapes.push_back(*shape);
  }
  if (shapes.empty()) shapes = DefaultPageShapes();

  Definition definition;
  Failure failure;
  std::string bytes;
  if (!ResolveAndReadDefinition(options.definition, &definition, &bytes,
                                &failure)) {
    return Report(failure);
  }
  const LocatedIni ini = ReadLocatedIni(bytes);
  Checker checker(definition, shapes, options.view);
  for (const SceneKind kind : kPageScenes) {
    const SectionPrimitives primitives = FindSectionPrimitives(
        ini, watermark::WMData::GetSectionName(PageShownFor(kind)));
    if (primitives.names.empty()) continue;
    if (!checker.CheckPage(kind, primitives, &failure)) return Report(failure);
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
  return findings.empty() ? kExitOk : kExitLintFindings;
}

}  // namespace wmtool
