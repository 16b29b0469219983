#ifndef BENCH_INTERLEAVED_H_
#define BENCH_INTERLEAVED_H_

#include <time.h>

#include <algorithm>
#include <vector>

// Timing two ways of doing the same work, run in turn (A B A B ...) so that
// both see the same machine: what else runs on it, the state of its caches
// and of the allocator. The ratio is the median of the ratios of each
// round, which a disturbed round cannot move far.

namespace bench {

// Seconds of processor time this process has used. Steadier than the wall
// clock on a machine shared with other work; the code timed here runs on
// one thread.
inline double ProcessSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

inline double Median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

struct PairTiming {
  double a_seconds = 0.0;  // median time of one run of A
  double b_seconds = 0.0;  // median time of one run of B
  double ratio = 0.0;      // median over the rounds of B's time / A's time
  int rounds = 0;
};

// Runs `a` then `b`, `warmup` times without timing them and then `rounds`
// times. Each callable does one run and returns the seconds that count
// (so that it can leave its setting up and tearing down out).
template <typename RunA, typename RunB>
PairTiming Interleave(RunA&& a, RunB&& b, int warmup, int rounds) {
  for (int i = 0; i < warmup; ++i) {
    a();
    b();
  }
  std::vector<double> ta, tb, ratios;
  for (int i = 0; i < rounds; ++i) {
    const double sa = a();
    const double sb = b();
    ta.push_back(sa);
    tb.push_back(sb);
    if (sa > 0.0) ratios.push_back(sb / sa);
  }
  PairTiming result;
  result.a_seconds = Median(ta);
  result.b_seconds = Median(tb);
  result.ratio = Median(ratios);
  result.rounds = rounds;
  return result;
}

}  // namespace bench

#endif  // BENCH_INTERLEAVED_H_
