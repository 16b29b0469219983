#ifndef TESTS_SUPPORT_INI_TEXT_H_
#define TESTS_SUPPORT_INI_TEXT_H_

#include <string>

#include "watermark/inifile/ini_file.h"

namespace testsupport {

// A store read from `text`, as if it were a definition file.
watermark::IniFile IniFromText(const std::string& text);

// What `IniFile::Write` writes for `ini`.
std::string WriteToText(watermark::IniFile& ini);

}  // namespace testsupport

#endif  // TESTS_SUPPORT_INI_TEXT_H_
