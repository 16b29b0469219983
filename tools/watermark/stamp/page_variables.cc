/*
 * Splits a markup's page for stamping. The constructor scans the page's primitives once and sorts
 * its texts into those holding the page token and the rest. When any text holds the token, it
 * copies the whole data and strips the copy down to those texts, relying on the copy listing
 * primitives in the same order as the original. ShowShared, ShowWhole and ShowPage rewrite the
 * recorded texts from their written form and hand the original or the copy to the markup, so they
 * may come in any order and repeat. The destructor writes every recorded text back.
 */
#include "tools/watermark/stamp/page_variables.h"

#include "watermark/data/wm_data_page.h"
#include "watermark/data/wm_data_text_primitive.h"

namespace wmtool {
namespace {

using watermark::WMData;
using watermark::WMDataPage;
using watermark::WMDataPrimitive;
using watermark::WMDataTextPrimitive;

// Built once, on first use; only this token decides whether a text belongs to each page.
const std::string& PageToken() {
  static const std::string token = std::string("{") + kPageVariable + "}";
  return token;
}

// The primitives of `page`, in order.
std::vector<WMDataPrimitive*> PrimitivesOf(WMDataPage& page) {
  // Collected up front because the constructor pairs this list by position with the copy's list,
  // and destroys primitives of the copy only after both are taken.
  std::vector<WMDataPrimitive*> all;
  WMDataPage::iterator it;
  for (WMDataPrimitive* p =
           page.GetFirstPrimitive(it, WMDataPage::eAnyPrimitive);
       p != nullptr; p = page.GetNextPrimitive(it, WMDataPage::eAnyPrimitive)) {
    all.push_back(p);
  }
  return all;
}

WMDataTextPrimitive* AsText(WMDataPrimitive* p) {
  return p->GetType() == WMDataPage::eTextPrimitive
             ? static_cast<WMDataTextPrimitive*>(p)
             : nullptr;
}

// The search resumes after the value just put in, so a value holding the token is not replaced
// again; e.g. "a{page}b" with "7" gives "a7b", and the next search starts at index 2.
void Replace(std::string& text, const std::string& token,
             const std::string& value) {
  for (size_t at = text.find(token); at != std::string::npos;
       at = text.find(token, at + value.size())) {
    text.replace(at, token.size(), value);
  }
}

}  // namespace

std::string FillPageVariables(const std::string& text, int page, int pages) {
  std::string out = text;
  Replace(out, PageToken(), std::to_string(page));
  Replace(out, std::string("{") + kPagesVariable + "}", std::to_string(pages));
  return out;
}

PageVariables::PageVariables(watermark::WMMarkup& markup,
                             watermark::WMData::EViewType page)
    : markup_(markup), page_(page), original_(markup.GetWMData()) {
  // Without loaded data every list stays empty and no copy is made.
  if (!original_) return;
  const std::vector<WMDataPrimitive*> all =
      PrimitivesOf(original_->GetPage(page_));
  const auto of_page = [](const WMDataTextPrimitive* text) {
    return text != nullptr &&
           text->GetText().find(PageToken()) != std::string::npos;
  };
  bool any = false;
  for (WMDataPrimitive* p : all) any |= of_page(AsText(p));
  // The texts of pages are drawn from a copy of the data that holds only
  // them (its pictures go before they would load); in the markup's own
  // data they draw nothing while the shared part is drawn.
  std::vector<WMDataPrimitive*> own;
  if (any) {
    // The copy is taken whole so that own[i] is the copy of all[i]; the loop below destroys its
    // primitives that are not of pages.
    own_ = new WMData(*original_);
    own = PrimitivesOf(own_->GetPage(page_));
  }
  for (size_t i = 0; i < all.size(); ++i) {
    WMDataTextPrimitive* text = AsText(all[i]);
    if (of_page(text)) {
      // Recorded twice: in blanked_ so the shared part can empty it in the original, and in
      // page_texts_ as its counterpart in the copy.
      blanked_.push_back({text, text->GetText()});
      page_texts_.push_back({AsText(own[i]), text->GetText()});
    } else {
      if (text != nullptr) shared_texts_.push_back({text, text->GetText()});
      if (own_) own_->GetPage(page_).DestroyPrimitive(own[i]);
    }
  }
}

PageVariables::~PageVariables() {
  // The copy's texts are not restored; they go with the copy.
  for (const Text& text : shared_texts_) text.primitive->SetText(text.written);
  for (const Text& text : blanked_) text.primitive->SetText(text.written);
  if (own_) Show(original_);
}

void PageVariables::Show(kcore::SmartPtr<watermark::WMData>& data) {
  // Skips SetWMData when the markup already holds this data, e.g. over successive ShowPage calls.
  if (markup_.GetWMData() == data) return;
  markup_.SetWMData(data, markup_.IsViewing(), markup_.IsPrinting());
}

void PageVariables::ShowShared(int pages) {
  for (const Text& text : shared_texts_) {
    // Shared texts hold no page token, so the 0 passed for the page never shows; only the count is
    // filled.
    text.primitive->SetText(FillPageVariables(text.written, 0, pages));
  }
  // Emptied so that drawing the original leaves them out; ShowPage draws them from the copy.
  for (const Text& text : blanked_) text.primitive->SetText("");
  Show(original_);
}

void PageVariables::ShowWhole(int page, int pages) {
  // Fills the texts of pages in the original too, so one drawing of it shows the whole page.
  for (const std::vector<Text>* texts : {&shared_texts_, &blanked_}) {
    for (const Text& text : *texts) {
      text.primitive->SetText(FillPageVariables(text.written, page, pages));
    }
  }
  Show(original_);
}

void PageVariables::ShowPage(int page, int pages) {
  for (const Text& text : page_texts_) {
    text.primitive->SetText(FillPageVariables(text.written, page, pages));
  }
  Show(own_);
}

}  // namespace wmtool
