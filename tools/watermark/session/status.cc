#include "tools/watermark/session/status.h"

#include <cstdio>

#include "kestloader/url.h"

namespace wmtool {
namespace {

// `text` on one line, without the user information of any URL in it.
std::string OneLine(const std::string& text) {
  std::string line = kestloader::WithoutUrlUserInfo(text);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
    line.pop_back();
  }
  for (char& c : line) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return line;
}

}  // namespace

int Report(const Failure& failure) {
  return Report(failure.status, failure.message);
}

int Report(int status, const std::string& message) {
  std::fprintf(stderr, "watermark: %s\n", OneLine(message).c_str());
  return status;
}

void Warn(const std::string& message) {
  std::fprintf(stderr, "watermark: warning: %s\n", OneLine(message).c_str());
}

}  // namespace wmtool
