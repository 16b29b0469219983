#ifndef KESTMU_MODEL_TEXT_H_
#define KESTMU_MODEL_TEXT_H_

#include <string>

#include "attrs/text_attr.h"
#include "kcore/smart_ptr.h"
#include "kestmu/model_base.h"

namespace kestmu {

// The part common to text models: the text and its look. Abstract; a text
// is shown through ModelText2D.
class ModelText : public ModelBase {
 public:
  // The text, UTF-8. CR, LF and CRLF break lines. Bytes that are not UTF-8
  // are drawn as replacement characters.
  const std::string& GetText() const { return text_; }
  void SetText(const std::string& text) { text_ = text; }

  // The look of the text, shared with whoever made it. Null (the default)
  // draws with the look of a default TextAttr. Replacing it releases the
  // previous one.
  const kcore::SmartPtr<attrs::TextAttr>& GetFont() const { return font_; }
  void SetFont(const kcore::SmartPtr<attrs::TextAttr>& font) { font_ = font; }

 protected:
  ModelText();
  ~ModelText() override;

 private:
  std::string text_;
  kcore::SmartPtr<attrs::TextAttr> font_;
};

}  // namespace kestmu

#endif  // KESTMU_MODEL_TEXT_H_
