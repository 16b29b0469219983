/*
 * Formats trace messages printf-style and passes those whose type is at or below a process-wide
 * level to an installable sink, or to standard error when no sink is set. A single shared state
 * holds the level, the sink and the mutex that guards both. Both tracer entry points forward to
 * one emitter.
 */
#include "kplat/kest_tracer.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>

namespace kplat {
namespace {

int InitialLevel() {
  const char* v = std::getenv("KEST_TRACE_LEVEL");
  // Only the leading digits count, so "3x" gives 3; a value that starts with a sign or a letter
  // gives the warning level.
  if (v != nullptr && *v >= '0' && *v <= '9') return std::atoi(v);
  return kTraceWarning;
}

struct TraceState {
  std::mutex mu;
  int level = InitialLevel();
  TraceSink sink;
};

TraceState& State() {
  // Allocated and never deleted, so tracing from other static destructors still finds the state.
  static TraceState* const kState = new TraceState();
  return *kState;
}

void DefaultSink(const TraceRecord& r) {
  std::fprintf(stderr, "%s/%s: %s", r.module.c_str(), r.category.c_str(),
               r.message.c_str());
  if (r.message.empty() || r.message.back() != '\n') std::fputc('\n', stderr);
}

void Emit(const std::string& module, const std::string& category, int type,
          const char* format, va_list args) {
  TraceState& st = State();
  {
    std::lock_guard<std::mutex> lock(st.mu);
    // A message whose type is above the level is dropped before any formatting is done.
    if (type > st.level || format == nullptr) return;
  }
  va_list copy;
  // The first pass formats from a copy because a va_list can be used only once; the original is
  // kept for a second pass.
  va_copy(copy, args);
  char small[512];
  const int n = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (n < 0) return;
  TraceRecord record{module, category, type, std::string()};
  if (static_cast<size_t>(n) < sizeof small) {
    record.message.assign(small, static_cast<size_t>(n));
  } else {
    // Example: a 700-byte message does not fit in 512 bytes, so the string is sized to 701 for the
    // terminator, formatted again, then trimmed to 700.
    record.message.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(&record.message[0], record.message.size(), format, args);
    record.message.resize(static_cast<size_t>(n));
  }
  // The sink is called with the lock held, so records from different threads are delivered one at
  // a time.
  std::lock_guard<std::mutex> lock(st.mu);
  if (st.sink) {
    st.sink(record);
  } else {
    DefaultSink(record);
  }
}

}  // namespace

KestTracer::KestTracer(const char* module, const char* category)
    : module_(module != nullptr ? module : ""),
      category_(category != nullptr ? category : "") {}

void KestTracer::operator()(int type, const char* format, ...) const {
  va_list args;
  va_start(args, format);
  Emit(module_, category_, type, format, args);
  va_end(args);
}

void KestTracer::Trace(int type, const char* format, ...) const {
  va_list args;
  va_start(args, format);
  Emit(module_, category_, type, format, args);
  va_end(args);
}

void SetTraceLevel(int level) {
  std::lock_guard<std::mutex> lock(State().mu);
  State().level = level;
}

int GetTraceLevel() {
  std::lock_guard<std::mutex> lock(State().mu);
  return State().level;
}

TraceSink SetTraceSink(TraceSink sink) {
  std::lock_guard<std::mutex> lock(State().mu);
  // Returns the previous sink so that the caller can put it back later.
  std::swap(State().sink, sink);
  return sink;
}

}  // namespace kplat
