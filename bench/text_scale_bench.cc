// How the cost of one text grows with its size: the time and peak memory to
// measure a text and draw it on a 1920 x 1080 page, as one draw of the
// watermark does (a measuring layout for its extent, then a layout drawn on
// the page), for texts of many lines and for texts of one long line. Each
// case runs in a process of its own, so that its peak memory is its own;
// the time is the median CPU time of five runs in that process (steadier
// than wall time on a busy machine; the text engine uses one thread).
//
//   text_scale_bench          runs every case and prints the table
//   text_scale_bench KIND N   runs one case: KIND "lines" (N times "a" and
//                             a line break), "flat" (the same length as N
//                             lines, without breaks) or "bytes" (one line
//                             of N bytes); prints its median seconds

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "kestcontext/context2d.h"
#include "kestfont/font_lib.h"
#include "kestfont/trivial_text_layout.h"
#include "kplat/kest_tracer.h"

namespace {

std::wstring MakeText(const std::string& kind, size_t n) {
  if (kind == "lines") {
    std::wstring text;
    text.reserve(2 * n);
    for (size_t i = 0; i < n; ++i) text += L"a\n";
    return text;
  }
  if (kind == "flat") return std::wstring(2 * n, L'a');
  return std::wstring(n, L'a');  // "bytes": one line, one byte a character
}

// One draw's work on the text: measure it, then lay it out on the page and
// draw it there.
void MeasureAndDraw(const std::wstring& text, kestcontext::Context2D& measure,
                    kestcontext::Context2D& page) {
  auto face = kestfont::FontLib::Instance().GetFontFace("Arial", false, false);
  kestfont::TrivialTextLayout measured(text, face, 12.0f, kgeom::Color(), 0, 5,
                                       5, true, true);
  measured.LayoutText(&measure);
  kestfont::TrivialTextLayout drawn(text, face, 12.0f, kgeom::Color(0, 0, 0, 1),
                                    0, 5, 5, true, true);
  drawn.LayoutText(&page);
  page.DrawText(drawn, kgeom::DPoint2D(960, 540), 0.0f);
}

double CpuSeconds() {
  timespec t;
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

int RunOne(const std::string& kind, size_t n) {
  kplat::SetTraceLevel(0);  // the bound warnings are expected here
  const std::wstring text = MakeText(kind, n);
  auto measure = kestcontext::Context2D::CreateMeasuring(96.0f);
  auto page = kestcontext::Context2D::CreateImage(1920, 1080, 96.0f);
  std::vector<double> seconds;
  for (int run = 0; run < 5; ++run) {
    page->FillPage(kgeom::Color(1, 1, 1, 1));
    const double start = CpuSeconds();
    MeasureAndDraw(text, *measure, *page);
    seconds.push_back(CpuSeconds() - start);
  }
  std::sort(seconds.begin(), seconds.end());
  std::printf("%.6f\n", seconds[seconds.size() / 2]);
  return 0;
}

struct Result {
  double seconds = 0.0;
  double peak_mib = 0.0;
  bool ok = false;
};

// Runs one case in a child process: its median time and its peak memory.
Result RunChild(const char* self, const std::string& kind, size_t n) {
  Result result;
  int fds[2];
  if (::pipe(fds) != 0) return result;
  const std::string count = std::to_string(n);
  const pid_t pid = ::fork();
  if (pid < 0) return result;
  if (pid == 0) {
    ::dup2(fds[1], STDOUT_FILENO);
    ::close(fds[0]);
    ::close(fds[1]);
    ::execl(self, self, kind.c_str(), count.c_str(),
            static_cast<char*>(nullptr));
    std::_Exit(127);
  }
  ::close(fds[1]);
  std::string out;
  char buf[256];
  ssize_t got;
  while ((got = ::read(fds[0], buf, sizeof buf)) > 0)
    out.append(buf, static_cast<size_t>(got));
  ::close(fds[0]);
  int status = 0;
  struct rusage usage;
  if (::wait4(pid, &status, 0, &usage) != pid) return result;
  result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && !out.empty();
  result.seconds = std::atof(out.c_str());
  result.peak_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;  // KiB
  return result;
}

struct Case {
  const char* label;
  const char* kind;
  size_t n;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3) return RunOne(argv[1], std::strtoull(argv[2], nullptr, 10));

  const size_t cap = kestfont::TrivialTextLayout::kMaxCharacters;
  const size_t max_lines = kestfont::TrivialTextLayout::kMaxLines;
  const Case kCases[] = {
      {"no text", "bytes", 0},
      {"4 k line breaks", "lines", 4000},
      {"8 k line breaks", "lines", 8000},
      {"16 k line breaks", "lines", 16000},
      {"25 k line breaks", "lines", 25000},
      {"50 k line breaks", "lines", 50000},
      {"100 k line breaks", "lines", 100000},
      {"200 kB one line (as 100 k)", "flat", 100000},
      {"250 kB one line", "bytes", 250000},
      {"500 kB one line", "bytes", 500000},
      {"1 MB one line", "bytes", 1000000},
      {"2 MB one line", "bytes", 2000000},
      {"4 MB one line", "bytes", 4000000},
  };
  std::printf(
      "Measuring and drawing one text at 12 pt on a 1920x1080 page (one "
      "draw's work); median CPU time of 5 runs, peak memory of the "
      "process.\n"
      "Only the first %zu characters and %zu lines of a text are laid "
      "out.\n\n",
      cap, max_lines);
  std::printf("%-28s %10s %10s %12s\n", "text", "seconds", "peak MiB",
              "x previous");
  std::vector<Result> results;
  for (const Case& c : kCases) {
    const Result r = RunChild(argv[0], c.kind, c.n);
    results.push_back(r);
    if (!r.ok) {
      std::printf("%-28s failed\n", c.label);
      return 1;
    }
    std::printf("%-28s %10.3f %10.1f", c.label, r.seconds, r.peak_mib);
    const size_t i = results.size() - 1;
    // A doubling of the row before it.
    const bool doubles = i > 0 &&
                         std::strcmp(kCases[i - 1].kind, c.kind) == 0 &&
                         kCases[i - 1].n * 2 == c.n;
    if (doubles) std::printf(" %11.2fx", r.seconds / results[i - 1].seconds);
    if (std::strcmp(c.kind, "bytes") == 0 && c.n > cap)
      std::printf("   (cut to %zu characters)", cap);
    if (std::strcmp(c.kind, "lines") == 0 && c.n + 1 > max_lines)
      std::printf("   (cut to %zu lines)", max_lines);
    std::printf("\n");
  }
  std::printf("\n100 k line breaks / the same length on one line: %.2fx\n",
              results[6].seconds / results[7].seconds);
  return 0;
}
