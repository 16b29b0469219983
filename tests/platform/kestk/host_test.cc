// kestk::Host: the world and the loader made, current, run and shut down
// together.
#include "kestk/host.h"

#include <stdlib.h>

#include <string>

#include "gtest/gtest.h"
#include "kcore/smart_ptr.h"
#include "kestloader/file_event.h"
#include "support/test_http_server.h"

namespace {

using kcore::SmartPtr;

// A fetch that records how it ended.
class Fetch : public kestloader::FileEvent {
 public:
  int completions = 0;
  EventStatus status = kSuccess;

 protected:
  ~Fetch() override = default;
  void OnComplete(EventStatus s) override {
    ++completions;
    status = s;
  }
};

TEST(Host, BothCurrentWhileItRunsAndNeitherAfter) {
  kestk::Host host;
  EXPECT_EQ(host.world().Get(), kestk::World::GetWorld().Get());
  EXPECT_EQ(host.loader().Get(), kestloader::Loader::GetLoader().Get());
  EXPECT_TRUE(host.world()->IsViewerThread());

  host.Shutdown();
  EXPECT_TRUE(host.IsShutDown());
  EXPECT_TRUE(host.loader()->IsShutDown());
  EXPECT_TRUE(host.world()->IsShutDown());
  EXPECT_TRUE(kestk::World::GetWorld().IsNull());
  EXPECT_TRUE(kestloader::Loader::GetLoader().IsNull());
  host.Shutdown();  // again: nothing

  // A host made afterwards on the same thread runs as the first did.
  kestk::Host next;
  bool ran = false;
  EXPECT_TRUE(next.world()->PostTask([&] { ran = true; }));
  EXPECT_TRUE(next.RunUntil([&] { return ran; }, 5000));
}

TEST(Host, RunsUntilTheConditionOrTheDeadline) {
  kestk::Host host;
  int ran = 0;
  for (int i = 0; i < 3; ++i) host.world()->PostTask([&] { ++ran; });
  EXPECT_TRUE(host.RunUntil([&] { return ran == 2; }, 5000));
  EXPECT_EQ(2, ran);  // stops as soon as the condition holds
  EXPECT_FALSE(host.RunUntil([] { return false; }, 20));
  EXPECT_EQ(3, ran);

  // Shut down, it runs nothing and does not wait, even without a limit.
  host.Shutdown();
  EXPECT_FALSE(host.world()->PostTask([&] { ++ran; }));
  EXPECT_FALSE(host.RunUntil([] { return false; }, 0));
  EXPECT_TRUE(host.RunUntil([] { return true; }, 0));
  EXPECT_EQ(3, ran);
}

// The loader stops before the world: a fetch in flight still completes,
// with failure, instead of being lost with the world's queue.
TEST(Host, AFetchInFlightFailsAtShutdownInsteadOfVanishing) {
  for (const char* name :
       {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) {
    ::unsetenv(name);
  }
  testsupport::TestHttpServer server;
  ASSERT_TRUE(server.ok());
  testsupport::TestHttpServer::Response hang;
  hang.hang = true;
  server.Set("/slow.ini", hang);

  SmartPtr<Fetch> fetch(new Fetch());
  {
    kestk::Host host;
    ASSERT_TRUE(host.loader()->GetFileForUrl(
        kcore::Symbol(server.Url("/slow.ini")), kcore::Symbol::EMPTY,
        fetch.Get(), false, false, kcore::Symbol::EMPTY, kcore::Symbol::EMPTY));
    ASSERT_TRUE(server.WaitForRequests("/slow.ini", 1));
  }  // the host goes out of scope with the fetch in flight
  EXPECT_EQ(1, fetch->completions);
  EXPECT_EQ(kestk::BaseAsyncEvent::kFailure, fetch->status);
  server.Stop();
}

}  // namespace
