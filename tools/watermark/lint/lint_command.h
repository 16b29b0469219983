#ifndef TOOLS_WATERMARK_LINT_LINT_COMMAND_H_
#define TOOLS_WATERMARK_LINT_LINT_COMMAND_H_

#include <map>
#include <string>
#include <vector>

#include "kestk/world.h"
#include "kestloader/loader.h"

namespace wmtool {

// Loads the images that `references` name, resolved as the world's
// preferences resolve them (GetURLForFile), all at once through `loader`,
// running `world`'s loop on the calling thread (its viewer thread) until
// every load has ended or `deadline_ms` has passed. Returns, for each
// reference that did not load, the loader's reason (or that it did not
// load in time); references that loaded are left out.
std::map<std::string, std::string> LoadImagesTogether(
    kestk::World& world, kestloader::Loader& loader,
    const std::vector<std::string>& references, unsigned deadline_ms);

}  // namespace wmtool

#endif  // TOOLS_WATERMARK_LINT_LINT_COMMAND_H_
