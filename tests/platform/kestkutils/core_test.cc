/*
 * Unit tests for core utilities: byte-exact Symbol strings, the intrusive reference count behind
 * SmartPtr, the size-keyed memory pool, semaphore waits, and trace filtering through a replaceable
 * sink. Counted increments a counter the test owns when it is destroyed, so each test can check
 * exactly when the last release happened. Derived lets the SmartPtr tests convert and cast between
 * related types.
 */
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "kcore/memory_pool.h"
#include "kcore/ref_counted.h"
#include "kcore/smart_ptr.h"
#include "kcore/symbol.h"
#include "kplat/kest_tracer.h"
#include "kplat/semaphore.h"

namespace {

class Counted : public kcore::RefCounted {
 public:
  // destroyed must outlive every Counted that points at it.
  explicit Counted(int* destroyed) : destroyed_(destroyed) {}
  ~Counted() override { ++*destroyed_; }

 private:
  int* destroyed_;
};

class Derived : public Counted {
 public:
  using Counted::Counted;
};

TEST(SymbolTest, KeepsBytesAndCompares) {
  // The embedded NUL gives size 3, so Symbol keeps raw bytes, not a C string. A null char pointer
  // gives EMPTY.
  const std::string bytes("a\0b", 3);
  kcore::Symbol s(bytes);
  EXPECT_EQ(3u, s.size());
  EXPECT_EQ(bytes, s.str());
  EXPECT_EQ(kcore::Symbol(bytes), s);
  EXPECT_NE(kcore::Symbol("a"), s);
  EXPECT_TRUE(kcore::Symbol::EMPTY.empty());
  EXPECT_EQ(kcore::Symbol::EMPTY, kcore::Symbol(""));
  EXPECT_EQ(kcore::Symbol::EMPTY,
            kcore::Symbol(static_cast<const char*>(nullptr)));
  EXPECT_STREQ("", kcore::Symbol::EMPTY.c_str());
}

TEST(SmartPtrTest, LastReleaseDestroys) {
  int destroyed = 0;
  {
    kcore::SmartPtr<Counted> a(new Counted(&destroyed));
    kcore::SmartPtr<Counted> b = a;
    EXPECT_EQ(2, a->GetRefCount());
    a = nullptr;
    EXPECT_EQ(0, destroyed);
    kcore::SmartPtr<Counted> c(std::move(b));
    // After a is cleared and b is moved from, c holds the only reference, so the count is 1.
    EXPECT_TRUE(b.IsNull());
    c = c;  // self-assignment keeps the object
    EXPECT_EQ(1, c->GetRefCount());
  }
  EXPECT_EQ(1, destroyed);
}

TEST(SmartPtrTest, ConvertsAndCasts) {
  int destroyed = 0;
  kcore::SmartPtr<Derived> d(new Derived(&destroyed));
  kcore::SmartPtr<kcore::RefCounted> base = d;
  EXPECT_EQ(2, d->GetRefCount());
  EXPECT_EQ(d.Get(), kcore::DynamicCast<Derived>(base).Get());
  // The const pointer counts as a third reference. Releasing all three destroys the object once.
  kcore::ConstSmartPtr<Counted> constant = d;
  EXPECT_EQ(3, constant->GetRefCount());
  base.Reset();
  constant.Reset();
  d.Reset();
  EXPECT_EQ(1, destroyed);
}

TEST(SmartPtrTest, CountsAcrossThreads) {
  int destroyed = 0;
  kcore::SmartPtr<Counted> shared(new Counted(&destroyed));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // Each thread captures its own copy, so it holds one reference throughout 10000
    // copy-and-release steps. Once the thread ends, that copy is gone and the count is back to 1.
    threads.emplace_back([shared] {
      for (int i = 0; i < 10000; ++i) {
        kcore::SmartPtr<Counted> copy = shared;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(1, shared->GetRefCount());
  shared.Reset();
  EXPECT_EQ(1, destroyed);
}

class Pooled : public kcore::RefCounted, public kcore::MemoryPoolAllocated {
 public:
  // The object's storage comes from the pool, and writing the last byte shows that the block
  // covers the whole 40-byte payload.
  char payload[40] = {};
};

TEST(MemoryPoolTest, ReusesFreedBlocks) {
  void* a = kcore::MemoryPool::Allocate(24);
  // Free takes the block's size, which must match the one given to Allocate. A freed 24-byte block
  // is handed back by the next request of the same size.
  kcore::MemoryPool::Free(a, 24);
  void* b = kcore::MemoryPool::Allocate(24);
  EXPECT_EQ(a, b);
  kcore::MemoryPool::Free(b, 24);

  // A size above kMaxPooledSize must still allocate and free through the same calls.
  void* big =
      kcore::MemoryPool::Allocate(kcore::MemoryPool::kMaxPooledSize + 1);
  kcore::MemoryPool::Free(big, kcore::MemoryPool::kMaxPooledSize + 1);

  kcore::SmartPtr<Pooled> p(new Pooled());
  p->payload[39] = 'x';
}

TEST(MemoryPoolTest, BlocksAcrossManySlabsAreDistinct) {
  // More blocks of one size than a slab holds, so that blocks come from
  // several slabs: each keeps what was written into it.
  constexpr size_t kSize = 48;
  constexpr int kCount = 5000;
  std::vector<unsigned char*> blocks;
  for (int i = 0; i < kCount; ++i) {
    auto* b = static_cast<unsigned char*>(kcore::MemoryPool::Allocate(kSize));
    // Every block must be aligned for any standard type.
    ASSERT_EQ(0u, reinterpret_cast<uintptr_t>(b) % alignof(std::max_align_t));
    // Each block is filled with i & 0xFF; for example, block 300 holds 44. An overlap between
    // blocks would show up as a wrong byte.
    std::memset(b, i & 0xFF, kSize);
    blocks.push_back(b);
  }
  for (int i = 0; i < kCount; ++i) {
    for (size_t k = 0; k < kSize; ++k) {
      ASSERT_EQ(i & 0xFF, blocks[i][k]) << "block " << i;
    }
  }
  for (unsigned char* b : blocks) kcore::MemoryPool::Free(b, kSize);
}

TEST(SemaphoreTest, SignalFromAnotherThreadEndsWait) {
  kplat::Semaphore sem(0);
  std::thread t([&] { sem.Signal(); });
  // The signal from the other thread ends this wait. It used up the count, so TryWait fails and
  // the timed wait expires.
  EXPECT_TRUE(sem.Wait(0));
  t.join();
  EXPECT_FALSE(sem.TryWait());
  EXPECT_FALSE(sem.Wait(10));  // times out
}

TEST(KestTracerTest, LevelFiltersAndSinkReceives) {
  std::vector<kplat::TraceRecord> seen;
  kplat::TraceSink old = kplat::SetTraceSink(
      [&](const kplat::TraceRecord& r) { seen.push_back(r); });
  const int old_level = kplat::GetTraceLevel();
  // At warning level a warning passes and an info message is dropped. The null tracer emits
  // nothing even at error level.
  kplat::SetTraceLevel(kplat::kTraceWarning);
  kplat::KestTracer tracer("watermark", "WMData");
  tracer(kplat::kTraceWarning, "value %d\n", 7);
  tracer(kplat::kTraceInfo, "dropped\n");
  kplat::KestNullTracer null_tracer("watermark", "WMData");
  null_tracer(kplat::kTraceError, "never\n");
  // The old level and sink are put back so that later tests trace as before.
  kplat::SetTraceLevel(old_level);
  kplat::SetTraceSink(old);
  ASSERT_EQ(1u, seen.size());
  EXPECT_EQ("watermark", seen[0].module);
  EXPECT_EQ("WMData", seen[0].category);
  EXPECT_EQ(2, seen[0].type);
  EXPECT_EQ("value 7\n", seen[0].message);
}

TEST(KestTracerTest, LongMessagesAreKeptWhole) {
  std::string got;
  kplat::TraceSink old = kplat::SetTraceSink(
      [&](const kplat::TraceRecord& r) { got = r.message; });
  // A 2000-character message must reach the sink whole, without truncation.
  const std::string long_text(2000, 'x');
  kplat::KestTracer("m", "c")(kplat::kTraceError, "%s", long_text.c_str());
  kplat::SetTraceSink(old);
  EXPECT_EQ(long_text, got);
}

}  // namespace
