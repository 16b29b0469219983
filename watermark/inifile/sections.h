#ifndef WATERMARK_INIFILE_SECTIONS_H_
#define WATERMARK_INIFILE_SECTIONS_H_

#include <functional>
#include <map>
#include <string>

#include "watermark/inifile/ini_file.h"
#include "watermark/inifile/key_table.h"

namespace watermark {

// The sections of an IniFile, in byte order of their names, each with its
// keys. std::less<> orders exactly as std::less<std::string> and lets
// lookups use the bytes of a line without a copy. Private to the store and
// its builder: the installed ini_file.h only names it.
struct IniFile::Sections : std::map<std::string, KeyTable, std::less<>> {};

}  // namespace watermark

#endif  // WATERMARK_INIFILE_SECTIONS_H_
