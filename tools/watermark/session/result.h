#ifndef TOOLS_WATERMARK_SESSION_RESULT_H_
#define TOOLS_WATERMARK_SESSION_RESULT_H_

#include <optional>
#include <utility>

#include "tools/watermark/session/status.h"

namespace wmtool {

// A value, or the Failure that says why there is none: what a step of a
// command returns when the command reports its failure and stops.
//
//   Result<DefinitionText> read = ReadNamedDefinition(options.definition);
//   if (!read.ok()) return Report(read.failure());
//   Use(read->bytes);
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}  // NOLINT: returned as is
  Result(Failure failure)                        // NOLINT
      : failure_(std::move(failure)) {}

  bool ok() const { return value_.has_value(); }

  // The value; only when ok().
  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }

  // Why there is no value; only when !ok().
  const Failure& failure() const { return failure_; }

 private:
  std::optional<T> value_;
  Failure failure_;
};

}  // namespace wmtool

#endif  // TOOLS_WATERMARK_SESSION_RESULT_H_
