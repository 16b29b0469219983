// watermark lint: what the component will silently ignore or read otherwise
// than the author meant, one finding per line.

#include "tools/watermark/lint_command.h"

#include <cstdio>
#include <string>
#include <vector>

#include "kcore/smart_ptr.h"
#include "kestk/image.h"
#include "kestk/preferences.h"
#include "kestloader/image_loader_event.h"
#include "tools/watermark/definition.h"
#include "tools/watermark/lint/lint.h"
#include "tools/watermark/status.h"
#include "tools/watermark/viewer.h"

namespace wmtool {
namespace {

// Resolves an image reference as the viewer does (against the definition's
// folder) and loads it through the viewer's loader, as the component would.
bool CheckImage(Viewer& viewer, const std::string& reference,
                std::string* why) {
  // The reference is resolved against the base folder RunLint sets on the preferences; an empty
  // URL means it names no file.
  const std::string url = viewer.world().GetPreferences()->GetURLForFile(
      reference, kcore::Symbol::EMPTY);
  if (url.empty()) {
    if (why != nullptr) *why = "it names no file";
    return false;
  }
  const kcore::SmartPtr<kestk::Image> image(new kestk::Image());
  image->SetURL(kcore::Symbol(url));
  const kcore::SmartPtr<kestloader::ImageLoaderEvent> event(
      new kestloader::ImageLoaderEvent());
  // A false return means loading never started, so there is no event to wait on.
  if (!viewer.loader().LoadImage(image, event.Get(), kcore::Symbol::EMPTY)) {
    if (why != nullptr) *why = "the loader refused it";
    return false;
  }
  // Drives the viewer until the event is no longer pending or the bound passes; a timed-out load
  // is cancelled before returning.
  if (!viewer.RunUntil([&] { return !event->IsPending(); },
                       Viewer::kWaitBoundMs)) {
    event->Cancel();
    if (why != nullptr) *why = "loading it did not end in time";
    return false;
  }
  // A successful status alone is not enough: the image must also hold data.
  if (event->GetStatus() == kestk::BaseAsyncEvent::kSuccess &&
      image->GetImageData())
    return true;
  // Falls back to the resolved URL when the loader gives no error text.
  if (why != nullptr)
    *why = event->GetErrorText().empty() ? url : event->GetErrorText();
  return false;
}

}  // namespace

int RunLint(const Options& options) {
  Definition definition;
  Failure failure;
  std::string bytes;
  if (!ResolveDefinition(options.definition, &definition, &failure) ||
      !ReadDefinitionBytes(definition, &bytes, &failure)) {
    return Report(failure);
  }
  Viewer viewer;
  // The base folder must be set before linting so that image references resolve against the
  // definition's folder.
  viewer.world().GetPreferences()->SetBaseFolder(definition.base_folder);
  LintOptions lint_options;
  // The callback captures the local viewer by reference, so it is only valid while RunLint runs.
  lint_options.check_image = [&](const std::string& reference,
                                 std::string* why) {
    return CheckImage(viewer, reference, why);
  };
  const std::vector<LintFinding> findings = LintDefinition(bytes, lint_options);
  for (const LintFinding& finding : findings) {
    const std::string line = FormatFinding(definition.shown, finding) + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
  }
  // A failed flush, such as a closed pipe, is reported instead of silently losing findings.
  if (std::fflush(stdout) != 0)
    return Report(kExitUsage, "cannot write to standard output");
  // Any finding at all gives kExitLintFindings; none gives kExitOk.
  return findings.empty() ? kExitOk : kExitLintFindings;
}

}  // namespace wmtool
