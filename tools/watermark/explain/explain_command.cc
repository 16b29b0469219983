// watermark explain: how each mark of the page got where it is.

#include <cstdio>
#include <string>

#include "tools/watermark/check/section_primitives.h"
#include "tools/watermark/cli/commands.h"
#include "tools/watermark/explain/explain.h"
#include "tools/watermark/lint/located_ini.h"
#include "tools/watermark/session/definition.h"
#include "tools/watermark/session/session.h"
#include "tools/watermark/session/status.h"

namespace wmtool {

int RunExplain(const Options& options) {
  Drawing drawing;
  Failure failure;
  if (!OpenDrawing(options.definition, options.view, options.view.print,
                   &drawing, &failure)) {
    return Report(failure);
  }
  Session& session = *drawing.session;
  // The marks' names and lines as the definition writes them; without
  // its bytes the marks are numbered.
  std::string bytes;
  Failure ignored;
  SectionPrimitives primitives;
  if (ReadDefinitionBytes(session.definition(), &bytes, &ignored)) {
    primitives = FindSectionPrimitives(
        ReadLocatedIni(bytes),
        watermark::WMData::GetSectionName(session.page_type()));
  }
  const PageExplanation explanation =
      ExplainPage(session, drawing.page, drawing.medium, primitives);
  const std::string text = options.json
                               ? ExplanationJson(explanation).Dump() + "\n"
                               : ExplanationText(explanation);
  std::fwrite(text.data(), 1, text.size(), stdout);
  if (std::fflush(stdout) != 0)
    return Report(kExitUsage, "cannot write to standard output");
  return kExitOk;
}

}  // namespace wmtool
