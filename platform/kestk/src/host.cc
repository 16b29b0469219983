#include "kestk/host.h"

namespace kestk {

Host::Host(const kestloader::LoaderOptions& options)
    : world_(World::Create()),
      loader_(kestloader::Loader::Create(world_, options)) {
  World::SetWorld(world_);
  kestloader::Loader::SetLoader(loader_);
}

Host::~Host() { Shutdown(); }

bool Host::RunUntil(const std::function<bool()>& done, unsigned timeout_ms) {
  if (shut_down_ || !world_->IsViewerThread()) return done();
  return world_->RunUntil(done, timeout_ms);
}

void Host::Shutdown() {
  if (shut_down_ || !world_->IsViewerThread()) return;
  shut_down_ = true;
  // The loader first: its aborted fetches complete through the world's
  // queue, which the world's Shutdown still runs.
  loader_->Shutdown();
  if (kestloader::Loader::GetLoader().Get() == loader_.Get()) {
    kestloader::Loader::SetLoader(nullptr);
  }
  world_->Shutdown();  // also stops it being current
}

}  // namespace kestk
