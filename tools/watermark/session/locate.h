#ifndef TOOLS_WATERMARK_SESSION_LOCATE_H_
#define TOOLS_WATERMARK_SESSION_LOCATE_H_

#include <string>

namespace wmtool {

// Where the command finds what it needs besides its arguments.

// The path of the watermark plug-in, libwatermark.so. The command is
// linked with the plug-in (it uses its exported classes), so the dynamic
// linker has already found and loaded it by the usual rules: the
// command's run path (the build tree's watermark/ folder, or ../lib beside
// an installed command), or LD_LIBRARY_PATH, which therefore chooses
// another build. The plug-in is then loaded again through its entry points
// from exactly that file, which gives the same library. Empty when the
// loaded library cannot be identified.
std::string PluginPath();

// The bundled example definition: "examples/confidential.ini" of an
// installed command (../share/watermark/ beside its folder) or of the
// source tree it was built from. Empty when neither exists.
std::string BundledExamplePath();

// The folder of the running executable, without a trailing '/'; empty
// when it cannot be read.
std::string ExecutableFolder();

}  // namespace wmtool

#endif  // TOOLS_WATERMARK_SESSION_LOCATE_H_
