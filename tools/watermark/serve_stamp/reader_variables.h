#ifndef TOOLS_WATERMARK_SERVE_STAMP_READER_VARIABLES_H_
#define TOOLS_WATERMARK_SERVE_STAMP_READER_VARIABLES_H_

#include <string>
#include <utility>
#include <vector>

#include "tools/watermark/cli/options.h"

namespace wmtool {

// What a stamping request says about its reader and the stamp: query
// arguments named as stamp's options (user, time, file, property, pages,
// keep-signatures) and read as those options read their values
// (cli/option_table.h), so that the service and the command accept the
// same text. Each is (option name, value), in the request's order.
using ReaderVariables = std::vector<std::pair<std::string, std::string>>;

// Picks the reader variables out of a request's query arguments, in order;
// other arguments are ignored. "keep-signatures" is on when given without
// a value or as "true" or "1", off as "false" or "0". Returns false with a
// one-line reason in `error` for a value that its option refuses.
[[nodiscard]] bool ReaderVariablesOf(
    const std::vector<std::pair<std::string, std::string>>& query,
    ReaderVariables* variables, std::string* error);

// The reader variables of a JSON object, as the query arguments that say
// the same, appended to `arguments`: "user", "time", "file" and "pages"
// strings; "property" an object of NAME: VALUE strings or an array of
// "NAME=VALUE" strings; "keep-signatures" a boolean. Returns false with a
// one-line reason in `error` for text that is not such an object (another
// member, another type); `arguments` is then left as it was.
[[nodiscard]] bool ReaderArgumentsOfJson(
    const std::string& json,
    std::vector<std::pair<std::string, std::string>>* arguments,
    std::string* error);

// Sets the reader variables in `options`, as the command line would.
// Returns false with a one-line reason in `error` for a value that its
// option refuses (`options` may then hold some of the others).
[[nodiscard]] bool ApplyReaderVariables(const ReaderVariables& variables,
                                        Options* options, std::string* error);

}  // namespace wmtool

#endif  // TOOLS_WATERMARK_SERVE_STAMP_READER_VARIABLES_H_
