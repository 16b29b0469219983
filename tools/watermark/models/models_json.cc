#include "tools/watermark/models/models_json.h"

#include <memory>
#include <string>
#include <vector>

#include "attrs/column_alignment.h"
#include "attrs/text_attr.h"
#include "kcore/text_encoding.h"
#include "kestcontext/context2d.h"
#include "kestfont/font_lib.h"
#include "kestfont/trivial_text_layout.h"
#include "kestimg/image.h"
#include "kestk/image.h"
#include "kestk/preferences.h"
#include "kestmu/markup_data.h"
#include "kestmu/model_container.h"
#include "kestmu/model_image.h"
#include "kestmu/model_text2d.h"
#include "kgeom/fmat33.h"
#include "watermark/data/wm_data_global.h"
#include "watermark/data/wm_data_image_primitive.h"
#include "watermark/data/wm_data_page.h"
#include "watermark/data/wm_data_primitive.h"

namespace wmtool {
namespace {

// The viewer's text measurement: lines aligned left, anchored at the top
// left, measured by their typographic extent, then rotated by the font's
// angle. It is the measurement by which the component anchored the text.
kgeom::FVec2 MeasureText(const std::string& text, const attrs::TextAttr& font,
                         kestcontext::Context2D* context) {
  if (context == nullptr) return kgeom::FVec2();
  const kcore::SmartPtr<kestfont::FontFace> face =
      kestfont::FontLib::Instance().GetFontFace(font.GetFontName(),
                                                font.IsItalic(), font.IsBold());
  kestfont::TrivialTextLayout layout(
      kcore::Utf8ToWideStr(text), face, font.GetSizeInPoints(), font.GetColor(),
      kestfont::TrivialTextLayout::kAlignLeft,
      kestfont::TrivialTextLayout::kAnchorTopLeft,
      kestfont::TrivialTextLayout::kFaceFilled |
          kestfont::TrivialTextLayout::kFaceAntialiased,
      /*multi_line=*/true, /*logical_extent=*/true);
  kgeom::FBox2D box = layout.LayoutText(context);
  if (font.GetAngle() != 0.0f) {
    box = kgeom::FMat33::RotationZ(font.GetAngle()).Transform(box);
  }
  return box.GetSize();
}

const char* AlignmentName(attrs::ColumnAlignment alignment) {
  switch (alignment) {
    case attrs::kColumnAlignRight:
      return "right";
    case attrs::kColumnAlignCenter:
      return "center";
    case attrs::kColumnAlignLeft:
      break;
  }
  return "left";
}

Json ColorJson(const kgeom::Color& color) {
  return Json::Array()
      .Add(static_cast<unsigned>(color.GetRedByte()))
      .Add(static_cast<unsigned>(color.GetGreenByte()))
      .Add(static_cast<unsigned>(color.GetBlueByte()))
      .Add(static_cast<unsigned>(color.GetAlphaByte()));
}

Json TextJson(const kestmu::ModelText2D& model,
              kestcontext::Context2D* measuring) {
  kcore::SmartPtr<attrs::TextAttr> font = model.GetFont();
  if (!font) font = new attrs::TextAttr();  // how a text without one draws
  const kgeom::DPoint3D& pos = model.GetLocation().GetPos();
  const kgeom::FVec2 extent = MeasureText(model.GetText(), *font, measuring);
  Json font_json = Json::Object();
  font_json.Set("name", font->GetFontName().str())
      .Set("size", static_cast<double>(font->GetSizeInPoints()))
      .Set("bold", font->IsBold())
      .Set("italic", font->IsItalic())
      .Set("underline", font->IsUnderline())
      .Set("strikeout", font->IsStrikeout())
      .Set("angle", static_cast<double>(font->GetAngle()))
      .Set("hollow", font->IsHollow())
      .Set("color", ColorJson(font->GetColor()));
  Json json = Json::Object();
  json.Set("type", "text")
      .Set("text", model.GetText())
      .Set("x", pos.x)
      .Set("y", pos.y)
      .Set("alignment", AlignmentName(model.GetColumnAlignment()))
      .Set("extent", Json::Array()
                         .Add(static_cast<double>(extent.x))
                         .Add(static_cast<double>(extent.y)))
      .Set("font", std::move(font_json));
  return json;
}

Json ImageJson(const kestmu::ModelImage& model, const std::string& url) {
  unsigned pixel_width = 0;
  unsigned pixel_height = 0;
  if (model.GetImage()) {
    const kcore::SmartPtr<kestimg::Frame> frame = model.GetImage()->GetFrame(0);
    if (frame) {
      pixel_width = frame->GetWidth();
      pixel_height = frame->GetHeight();
    }
  }
  Json json = Json::Object();
  json.Set("type", "image")
      .Set("url", url)
      .Set("x", static_cast<int>(model.GetCenterX()))
      .Set("y", static_cast<int>(model.GetCenterY()))
      .Set("width", static_cast<int>(model.GetWidth()))
      .Set("height", static_cast<int>(model.GetHeight()))
      .Set("pixels", Json::Array().Add(pixel_width).Add(pixel_height));
  return json;
}

// The URL of each primitive of `page` that is an image, in page order
// (empty for text primitives).
std::vector<std::string> ImageUrls(watermark::WMMarkup& markup,
                                   watermark::WMData::EViewType page) {
  std::vector<std::string> urls;
  const kcore::SmartPtr<watermark::WMData>& data = markup.GetWMData();
  if (!data) return urls;
  watermark::WMDataPage& p = data->GetPage(page);
  const kcore::SmartPtr<kestk::Preferences>& preferences =
      data->GetGlobal().preferences;
  watermark::WMDataPage::iterator it;
  for (watermark::WMDataPrimitive* primitive =
           p.GetFirstPrimitive(it, watermark::WMDataPage::eAnyPrimitive);
       primitive != nullptr; primitive = p.GetNextPrimitive(
                                 it, watermark::WMDataPage::eAnyPrimitive)) {
    std::string url;
    if (auto* image =
            dynamic_cast<watermark::WMDataImagePrimitive*>(primitive)) {
      if (image->GetBitmap()) {
        url = image->GetBitmap()->GetURL().str();
      } else if (preferences) {
        url =
            preferences->GetURLForFile(image->GetImage(), kcore::Symbol::EMPTY);
      } else {
        url = image->GetImage();
      }
    }
    urls.push_back(url);
  }
  return urls;
}

}  // namespace

Json DescribeMarkup(watermark::WMMarkup& markup,
                    watermark::WMData::EViewType page,
                    const kgeom::Pipeline& pipeline) {
  unsigned width = 0;
  unsigned height = 0;
  pipeline.GetPageSize(width, height);
  Json surface = Json::Object();
  surface.Set("width", width)
      .Set("height", height)
      .Set("dpi", static_cast<double>(pipeline.GetResolution()))
      .Set("printing", pipeline.IsPrinting());

  const std::unique_ptr<kestcontext::Context2D> measuring =
      kestcontext::Context2D::CreateMeasuring(pipeline.GetResolution());
  const std::vector<std::string> urls = ImageUrls(markup, page);
  Json models = Json::Array();
  const kcore::SmartPtr<kestmu::MarkupData>& content = markup.GetContent();
  const auto* container =
      content
          ? dynamic_cast<const kestmu::ModelContainer*>(content->GetModelBase())
          : nullptr;
  if (container != nullptr) {
    size_t index = 0;
    for (const kestmu::ModelBase* model = container->GetFirstModel();
         model != nullptr; model = model->GetNextModel(), ++index) {
      if (const auto* text = dynamic_cast<const kestmu::ModelText2D*>(model)) {
        models.Add(TextJson(*text, measuring.get()));
      } else if (const auto* image =
                     dynamic_cast<const kestmu::ModelImage*>(model)) {
        models.Add(ImageJson(*image, index < urls.size() ? urls[index] : ""));
      } else {
        models.Add(Json::Object().Set("type", "other"));
      }
    }
  }

  Json json = Json::Object();
  json.Set("page", watermark::WMData::GetSectionName(page))
      .Set("visible", markup.GetVisibility())
      .Set("prints", markup.IsPrinted())
      .Set("plane", static_cast<int>(markup.GetPlane()))
      .Set("surface", std::move(surface))
      .Set("models", std::move(models));
  return json;
}

}  // namespace wmtool
