#ifndef WATERMARK_DISPLAY_MY_SETUP_INFO_H_
#define WATERMARK_DISPLAY_MY_SETUP_INFO_H_

#include <string>

#include "kcore/smart_ptr.h"
#include "watermark/data/wm_setup_info.h"

namespace kestcontext {
class Context2D;
}  // namespace kestcontext
namespace kestk {
class Scene;
class View;
}  // namespace kestk
namespace kgeom {
class Pipeline;
}  // namespace kgeom

// The setup information of one draw of a watermark, or of one write of a
// definition with its texts replaced: bound to a view and, while drawing,
// to the draw's pipeline and 2D context. It lives for one call and keeps
// nothing between calls, so every value (the time, the properties) is
// fresh at every draw.
//
// Text variables: property references "<name>" (the component's properties
// whose names equal the name ignoring case, joined by blanks), then
// "{rootcompname}", "{compname}", "{comppath}", "{filename}",
// "{username}", "{tab}", "{cr}", "{lf}", "{time}", "{date}", "{units}", in
// that order, each replacing every occurrence. Without a model instance the
// component variables and property references stay as written; in a
// document scene "{cr}" and "{lf}" stay. A replaced text is at most
// kMaxReplacedText bytes: replacements that would make it longer are not
// made.
class MySetupInfo : public watermark::WMSetupInfo {
 public:
  static constexpr size_t kMaxReplacedText = 1 << 20;

  // "pipeline" and "context" (either may be null) must outlive this object.
  MySetupInfo(const kgeom::Pipeline* pipeline, kestcontext::Context2D* context,
              const kcore::SmartPtr<kestk::View>& view);
  ~MySetupInfo() override;

  kgeom::DVec2 GetPageSize() override;
  std::string ReplaceText(const std::string& text,
                          const std::string& time_format,
                          const std::string& date_format) override;
  float GetResolution() override;
  kgeom::DVec2 GetTextExtent(const std::string& text,
                             kcore::SmartPtr<attrs::TextAttr>& font) override;
  void GetPrintOffset(unsigned& x, unsigned& y) override;

 private:
  const kgeom::Pipeline* pipeline_;
  kestcontext::Context2D* context_;
  kcore::SmartPtr<kestk::Scene> scene_;
  kcore::SmartPtr<kestk::View> view_;
};

#endif  // WATERMARK_DISPLAY_MY_SETUP_INFO_H_
