// watermark lint: what the component will silently ignore or read otherwise
// than the author meant, one finding per line.

#include "tools/watermark/lint/lint_command.h"

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "kcore/smart_ptr.h"
#include "kestk/image.h"
#include "kestk/preferences.h"
#include "kestloader/image_loader_event.h"
#include "kestloader/url.h"
#include "tools/watermark/cli/commands.h"
#include "tools/watermark/lint/lint.h"
#include "tools/watermark/session/definition.h"
#include "tools/watermark/session/status.h"
#include "tools/watermark/session/viewer_host.h"

namespace wmtool {

// Resolves each reference and starts its load. The loop then waits on every load under one shared
// deadline and cancels any still pending. Failures are recorded at three points: before the load
// (no URL, or refused), on timeout, and after completion.
std::map<std::string, std::string> LoadImagesTogether(
    kestk::World& world, kestloader::Loader& loader,
    const std::vector<std::string>& references, unsigned deadline_ms) {
  // Holds the image and event alive until the wait and the status check are over.
  struct Load {
    std::string reference;
    kcore::SmartPtr<kestk::Image> image;
    kcore::SmartPtr<kestloader::ImageLoaderEvent> event;
  };
  std::map<std::string, std::string> failures;
  std::vector<Load> loads;
  for (const std::string& reference : references) {
    const std::string url =
        world.GetPreferences()->GetURLForFile(reference, kcore::Symbol::EMPTY);
    // A reference that resolves to no URL never reaches the loader.
    if (url.empty()) {
      failures[reference] = "it names no file";
      continue;
    }
    Load load{reference, new kestk::Image(),
              new kestloader::ImageLoaderEvent()};
    load.image->SetURL(kcore::Symbol(url));
    if (!loader.LoadImage(load.image, load.event.Get(), kcore::Symbol::EMPTY)) {
      failures[reference] = "the loader refused it";
      continue;
    }
    loads.push_back(std::move(load));
  }
  // One deadline for all: the loads run side by side on the loader's
  // workers.
  world.RunUntil(
      [&] {
        for (const Load& load : loads) {
          if (load.event->IsPending()) return false;
        }
        return true;
      },
      deadline_ms);
  for (const Load& load : loads) {
    if (load.event->IsPending()) {
      load.event->Cancel();
      failures[load.reference] = "loading it did not end in time";
    } else if (load.event->GetStatus() != kestk::BaseAsyncEvent::kSuccess ||
               !load.image->GetImageData()) {
      failures[load.reference] = load.event->GetErrorText();
    }
  }
  return failures;
}

int RunLint(const Options& options) {
  Result<DefinitionText> read = ReadNamedDefinition(options.definition);
  if (!read.ok()) return Report(read.failure());
  const Definition& definition = read->definition;
  const std::string& bytes = read->bytes;
  ViewerHost viewer;
  // The base folder is set before linting, so relative image references resolve against the
  // definition's folder.
  viewer.world().GetPreferences()->SetBaseFolder(definition.base_folder);
  LintOptions lint_options;
  // Captures the viewer by reference; it is used only during the LintDefinition call below, while
  // the viewer is alive.
  lint_options.check_images = [&](const std::vector<std::string>& references) {
    return LoadImagesTogether(viewer.world(), viewer.loader(), references,
                              ViewerHost::kWaitBoundMs);
  };
  uint64_t more = 0;
  const std::vector<LintFinding> findings =
      LintDefinition(bytes, lint_options, &more);
  // The lines go out as they are made: nothing but the kept findings is
  // held.
  const std::string shown = kestloader::WithoutUrlUserInfo(definition.shown);
  for (const LintFinding& finding : findings) {
    // The definition may hold URLs with passwords; they are not repeated.
    const std::string line =
        kestloader::WithoutUrlUserInfo(FormatFinding(shown, finding)) + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
  }
  // Findings beyond `max_findings` are reported as a count on one extra line.
  if (more > 0) {
    std::printf("%s: \u2026 and %llu more findings\n", shown.c_str(),
                static_cast<unsigned long long>(more));
  }
  // A write error shows only at the flush, so it is checked before the exit code is chosen.
  if (std::fflush(stdout) != 0)
    return Report(kExitUsage, "cannot write to standard output");
  // Any finding gives the lint exit status, even though the run succeeded.
  return findings.empty() ? kExitOk : kExitLintFindings;
}

}  // namespace wmtool
