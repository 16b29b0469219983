#ifndef TESTS_SUPPORT_PEAK_MEMORY_H_
#define TESTS_SUPPORT_PEAK_MEMORY_H_

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <functional>

namespace testsupport {

// The resident memory of this process now, in bytes (0 when unknown).
inline uint64_t ResidentBytes() {
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return 0;
  unsigned long size = 0, resident = 0;
  const bool read = std::fscanf(statm, "%lu %lu", &size, &resident) == 2;
  std::fclose(statm);
  return read ? uint64_t{resident} *
                    static_cast<uint64_t>(::sysconf(_SC_PAGESIZE))
              : 0;
}

// How much the peak resident memory grows while `work` runs: `work` runs
// in a child process (a copy of this one, so a test's own memory does not
// hide what `work` takes), and the child's peak (getrusage's ru_maxrss)
// less what it started with is returned. `work` says whether it went as
// expected; *ok (when given) receives that, and false when the child could
// not run or crashed. Call it only while the test runs one thread.
inline uint64_t PeakGrowthOf(const std::function<bool()>& work,
                             bool* ok = nullptr) {
  const uint64_t start = ResidentBytes();
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(work() ? 0 : 1);
  int status = 0;
  rusage usage{};
  const bool waited = pid > 0 && ::wait4(pid, &status, 0, &usage) == pid;
  if (ok != nullptr)
    *ok = waited && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!waited) return 0;
  const uint64_t peak = uint64_t{static_cast<uint64_t>(usage.ru_maxrss)} * 1024;
  return peak > start ? peak - start : 0;
}

}  // namespace testsupport

#endif  // TESTS_SUPPORT_PEAK_MEMORY_H_
