#ifndef TOOLS_WATERMARK_STAMP_PAGE_VARIABLES_H_
#define TOOLS_WATERMARK_STAMP_PAGE_VARIABLES_H_

#include <string>
#include <vector>

#include "kcore/smart_ptr.h"
#include "tools/watermark/session/page_variable_names.h"
#include "watermark/data/wm_data.h"
#include "watermark/display/wm_markup.h"

namespace watermark {
class WMDataTextPrimitive;
}  // namespace watermark

namespace wmtool {

// The page shown by a watermark markup, split for stamping a document:
// the part that every page shares (everything but the texts that hold
// "{page}", with "{pages}" filled in), drawn once per page size, and the
// part of each page (only those texts, with both filled in). Each Show
// call puts the data of one part into the markup, which the next draw of
// its view shows; the destructor puts the markup's own data and texts
// back.
//
// `markup` must outlive this object; its data must have loaded. The
// texts are filled in before the viewer's own variables, which are
// filled in as the view draws.
class PageVariables {
 public:
  PageVariables(watermark::WMMarkup& markup, watermark::WMData::EViewType page);
  ~PageVariables();
  PageVariables(const PageVariables&) = delete;
  PageVariables& operator=(const PageVariables&) = delete;

  // Whether some text holds "{page}": pages then have parts of their own.
  bool HasPageParts() const { return !page_texts_.empty(); }

  // Shows the shared part of a document of `pages` pages (the whole page
  // when there are no parts of pages).
  void ShowShared(int pages);
  // Shows the part of page `page` of `pages`.
  void ShowPage(int page, int pages);
  // Shows the whole page as page `page` of `pages`, in one part.
  void ShowWhole(int page, int pages);

 private:
  struct Text {
    watermark::WMDataTextPrimitive* primitive;  // owned by its page
    std::string written;                        // its text as written
  };
  void Show(kcore::SmartPtr<watermark::WMData>& data);

  watermark::WMMarkup& markup_;
  const watermark::WMData::EViewType page_;
  kcore::SmartPtr<watermark::WMData> original_;
  // A copy that holds only the texts of pages; null when there are none.
  kcore::SmartPtr<watermark::WMData> own_;
  std::vector<Text> shared_texts_;  // in original_
  std::vector<Text> blanked_;       // in original_, empty for the shared part
  std::vector<Text> page_texts_;    // in own_
};

// `text` with every "{page}" and "{pages}" replaced by `page` and `pages`.
std::string FillPageVariables(const std::string& text, int page, int pages);

}  // namespace wmtool

#endif  // TOOLS_WATERMARK_STAMP_PAGE_VARIABLES_H_
