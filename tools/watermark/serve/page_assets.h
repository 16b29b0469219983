#ifndef TOOLS_WATERMARK_SERVE_PAGE_ASSETS_H_
#define TOOLS_WATERMARK_SERVE_PAGE_ASSETS_H_

#include <cstddef>
#include <string>

namespace wmtool {

// A file of the preview's page (page/), built into the command.
struct PageAsset {
  const char* name;  // "index.html", "preview.js", "preview.css"
  const char* content_type;
  const unsigned char* bytes;
  size_t size;

  std::string Text() const {
    return std::string(reinterpret_cast<const char*>(bytes), size);
  }
};

// The file `name`; null for a name the page does not have.
const PageAsset* FindPageAsset(const std::string& name);

}  // namespace wmtool

#endif  // TOOLS_WATERMARK_SERVE_PAGE_ASSETS_H_
