#ifndef KESTK_HOST_H_
#define KESTK_HOST_H_

#include <functional>

#include "kcore/smart_ptr.h"
#include "kestk/world.h"
#include "kestloader/loader.h"

namespace kestk {

// The viewer's running parts for a program that hosts components: a world
// whose viewer thread is the thread that makes the host, and a loader
// whose events complete through that world's queue, both made current
// (World::GetWorld, kestloader::Loader::GetLoader) for as long as the host
// runs. It is where an integrator starts:
//
//   kestk::Host host;  // on the thread that is to be the viewer thread
//   host.world()->SetUserName(kcore::Symbol("ada"));  // host settings
//   ... make a view with its scene, and the component's view actor for it
//       (kestk::ComponentLibrary), and Init the actor with the view ...
//   host.RunUntil([&] { return /* the component has done its part */; },
//                 5000);
//   ... draw the view (kestk/view_render.h) ...
//   ... destroy the actor and close the view ...
//   host.Shutdown();  // or let the host go out of scope
//
// Components reach the world and the loader as the current ones, so a
// process runs one host at a time. The thread that makes the host is its
// viewer thread: running it, shutting it down and destroying it belong
// there.
class Host {
 public:
  // Makes the world and a loader with `options`, and makes both current.
  explicit Host(
      const kestloader::LoaderOptions& options = kestloader::LoaderOptions());
  // Shuts down, if that has not been done.
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // Never null, also after Shutdown (then shut down themselves).
  const kcore::SmartPtr<World>& world() const { return world_; }
  const kcore::SmartPtr<kestloader::Loader>& loader() const { return loader_; }

  // Runs the world's queue on the calling thread (the viewer thread):
  // tasks one at a time in order, waiting for new ones, until `done()` is
  // true (asked first and after every task) or `timeout_ms` milliseconds
  // have passed (0: no limit). Returns the last answer of `done()`. After
  // Shutdown, or on another thread, it runs nothing and returns `done()`
  // at once.
  bool RunUntil(const std::function<bool()>& done, unsigned timeout_ms);

  // Ends both in the order that loses no completion: the loader stops
  // (fetches in flight fail, and their completions are queued), then the
  // world runs what is queued, cancels and releases what it manages, and
  // closes its queue. Neither is current afterwards (unless another was
  // made current since). Idempotent; viewer thread only.
  void Shutdown();
  bool IsShutDown() const { return shut_down_; }

 private:
  const kcore::SmartPtr<World> world_;
  const kcore::SmartPtr<kestloader::Loader> loader_;
  bool shut_down_ = false;
};

}  // namespace kestk

#endif  // KESTK_HOST_H_
