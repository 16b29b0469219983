#ifndef WATERMARK_DATA_WM_DATA_TEXT_PRIMITIVE_H_
#define WATERMARK_DATA_WM_DATA_TEXT_PRIMITIVE_H_

#include <string>

#include "kgeom/color.h"
#include "kgeom/geometry.h"
#include "watermark/data/wm_data_primitive.h"
#include "watermark/export.h"

namespace watermark {

// A text of a watermark page: the text (which may hold variables), its
// placement, font, style, colour, rotation and fill.
//
// Its file keys are the text rows of the key table (definition_keys.h),
// each followed by the primitive's index; in version-1 files also the
// legacy "pos" and "escapement", which are read but never written.
class WM_EXPORT WMDataTextPrimitive : public WMDataPrimitive {
 public:
  // Alignment of the text's lines within its own block.
  enum EJustification {
    eJustifyLeft = 0,
    eJustifyCenter = 1,
    eJustifyRight = 2
  };
  // Fill styles; only eFillHollow changes how the text is shown.
  enum EFillType {
    eFillNone = 0,
    eFillBDiagonal = 1,
    eFillCross = 2,
    eFillDiagCross = 3,
    eFillFDiagonal = 4,
    eFillHorizontal = 5,
    eFillVertical = 6,
    eFillOpaque = 7,
    eFillHollow = 8,
  };

  static const std::string* JustificationNames();  // 3 names
  static const std::string* FillTypeNames();       // 9 names

  // Default settings, no page.
  WMDataTextPrimitive();
  // The same settings and the same page as `other`.
  WMDataTextPrimitive(const WMDataTextPrimitive& other);
  ~WMDataTextPrimitive() override;

  // Copies every setting of a text primitive (not the page). From an image
  // primitive: traces a warning and changes nothing.
  WMDataPrimitive& operator=(const WMDataPrimitive& other) override;
  WMDataPrimitive* Copy() override;
  void Reset() override;
  WMDataPage::EPrimitiveType GetType() const override;
  // Reads the keys of `index`; a missing or malformed key keeps the current
  // value (size, bold and fill type take 10, false and none). The text is
  // converted to UTF-8. Always true.
  bool Read(IniFile& ini, WMData::EViewType type, WMDataGlobal& global,
            int index) override;
  // Writes the sixteen keys under `index`; with `setup`, the text key holds
  // the replaced text (the stored text is never changed). Always true.
  bool Write(IniFile& ini, WMData::EViewType type, WMDataGlobal& global,
             int index, WMSetupInfo* setup) override;
  // True exactly for a 2D text model.
  bool IsCompatible(kestmu::ModelBase& model) override;
  // A new 2D text model; the caller owns it.
  kestmu::ModelBase* CreateModel() override;
  // Writes the replaced text, a new text attribute, the column alignment
  // and the position into `model`, which must be a 2D text model. Always
  // true.
  bool SetupModel(kestmu::ModelBase& model, WMSetupInfo& setup,
                  WMDataGlobal& global) override;
  virtual WMDataTextPrimitive& operator=(const WMDataTextPrimitive& other);

  const kgeom::DPoint2D& GetPosition() const { return position_; }
  EJustification GetJustification() const { return justification_; }
  bool IsDiagonal() const { return diagonal_; }
  int GetAngle() const { return angle_; }
  const std::string& GetText() const { return text_; }
  const kgeom::Color& GetColor() const { return color_; }
  int GetSize() const { return size_; }
  EFillType GetFillType() const { return fill_type_; }
  bool IsBold() const { return bold_; }
  bool IsItalic() const { return italic_; }
  bool IsUnderline() const { return underline_; }
  bool IsStrikeout() const { return strikeout_; }
  const std::string& GetFont() const { return font_; }

  void SetPosition(const kgeom::DPoint2D& p) { position_ = p; }
  void SetJustification(EJustification j) { justification_ = j; }
  void SetDiagonal(bool d) { diagonal_ = d; }
  void SetAngle(int degrees) { angle_ = degrees; }
  void SetText(const std::string& text) { text_ = text; }
  void SetColor(const kgeom::Color& c) { color_ = c; }
  void SetSize(int size) { size_ = size; }
  void SetFillType(EFillType f) { fill_type_ = f; }
  void SetBold(bool b) { bold_ = b; }
  void SetItalic(bool b) { italic_ = b; }
  void SetUnderline(bool b) { underline_ = b; }
  void SetStrikeout(bool b) { strikeout_ = b; }
  void SetFont(const std::string& font) { font_ = font; }

 private:
  friend struct keyfields::Access;
  // Calls visit(key, &field) for the field that holds each key
  // (key_fields.h).
  template <class Visit>
  static void VisitKeyFields(Visit&& visit);

  // Set from the key table by Reset.
  kgeom::DPoint2D position_;
  EJustification justification_{};
  bool diagonal_{};
  int angle_{};
  std::string text_;
  kgeom::Color color_;
  int size_{};
  EFillType fill_type_{};
  bool bold_{};
  bool italic_{};
  bool underline_{};
  bool strikeout_{};
  std::string font_;
};

}  // namespace watermark

#endif  // WATERMARK_DATA_WM_DATA_TEXT_PRIMITIVE_H_
