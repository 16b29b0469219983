#ifndef KPLAT_KEST_TRACER_H_
#define KPLAT_KEST_TRACER_H_

#include <functional>
#include <string>

namespace kplat {

// Trace types, most severe first. The trace level (a platform setting)
// lets through every record whose type is at most the level.
enum TraceType : int {
  kTraceError = 1,
  kTraceWarning = 2,
  kTraceInfo = 3,
};

// One diagnostic record, the format already applied.
struct TraceRecord {
  std::string module;
  std::string category;
  int type = kTraceInfo;
  std::string message;
};

// Receives every record that passes the trace level. The default sink
// writes "module/category: message" to standard error.
using TraceSink = std::function<void(const TraceRecord&)>;

// Diagnostic output of one module and category. Cheap to make; thread-safe.
class KestTracer {
 public:
  KestTracer(const char* module, const char* category);

  // Formats `format` as printf does and hands the record to the sink when
  // `type` passes the trace level. Never fails; an unformattable record is
  // dropped.
  void operator()(int type, const char* format, ...) const
      __attribute__((format(printf, 3, 4)));
  void Trace(int type, const char* format, ...) const
      __attribute__((format(printf, 3, 4)));

 private:
  std::string module_;
  std::string category_;
};

// A tracer with the same calls that emits nothing.
class KestNullTracer {
 public:
  KestNullTracer(const char* /*module*/, const char* /*category*/) {}
  void operator()(int /*type*/, const char* /*format*/, ...) const {}
  void Trace(int /*type*/, const char* /*format*/, ...) const {}
};

// The trace level: records of a type above it are dropped. Default 2
// (errors and warnings), or the value of the environment variable
// KEST_TRACE_LEVEL when it holds a number; 0 silences everything.
void SetTraceLevel(int level);
int GetTraceLevel();

// Replaces the sink; an empty function restores the default. The sink runs
// under the tracer's lock, one record at a time, and must not trace. Returns
// the previous sink so that a caller (a test) can put it back.
TraceSink SetTraceSink(TraceSink sink);

}  // namespace kplat

#endif  // KPLAT_KEST_TRACER_H_
