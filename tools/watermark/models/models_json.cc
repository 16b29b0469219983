/*
 * Describes a watermark markup as JSON after a draw: the surface comes from a pipeline rebuilt
 * from the page setup and medium, and the models from the markup's content container, walked in
 * order. Two lookups are made first and joined to that walk by position: text extents from
 * LayOutMarks, keyed by the model's index in the container, and image URLs from ImageUrls, one per
 * page primitive in page order. A markup that the draw left out is not laid out, so its texts
 * report a zero extent. TextJson and ImageJson each turn one model into an object.
 */
#include "tools/watermark/models/models_json.h"

#include <map>
#include <string>
#include <vector>

#include "attrs/column_alignment.h"
#include "attrs/text_attr.h"
#include "kestimg/image.h"
#include "kestk/image.h"
#include "kestk/preferences.h"
#include "kestmu/markup_data.h"
#include "kestmu/model_container.h"
#include "kestmu/model_image.h"
#include "kestmu/model_text2d.h"
#include "kestmu/primitives.h"
#include "kgeom/fmat33.h"
#include "tools/watermark/session/page_marks.h"
#include "watermark/data/wm_data_global.h"
#include "watermark/data/wm_data_image_primitive.h"
#include "watermark/data/wm_data_page.h"
#include "watermark/data/wm_data_primitive.h"

namespace wmtool {
namespace {

// Any alignment other than right or center, including a value outside the listed cases, is
// reported as left.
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

// The red, green, blue and alpha bytes, cast to unsigned so each is written as a number from 0 to
// 255.
Json ColorJson(const kgeom::Color& color) {
  return Json::Array()
      .Add(static_cast<unsigned>(color.GetRedByte()))
      .Add(static_cast<unsigned>(color.GetGreenByte()))
      .Add(static_cast<unsigned>(color.GetBlueByte()))
      .Add(static_cast<unsigned>(color.GetAlphaByte()));
}

Json TextJson(const kestmu::ModelText2D& model, const kgeom::DVec2& extent) {
  kcore::SmartPtr<attrs::TextAttr> font = model.GetFont();
  if (!font) font = new attrs::TextAttr();  // how a text without one draws
  // x and y are the model location's position as stored, not worked out from the extent.
  const kgeom::DPoint3D& pos = model.GetLocation().GetPos();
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
      .Set("extent", Json::Array().Add(extent.x).Add(extent.y))
      .Set("font", std::move(font_json));
  return json;
}

Json ImageJson(const kestmu::ModelImage& model, const std::string& url) {
  unsigned pixel_width = 0;
  unsigned pixel_height = 0;
  // The pixel size comes from the first frame of the loaded image; with no image or no frame it
  // stays [0, 0].
  if (model.GetImage()) {
    const kcore::SmartPtr<kestimg::Frame> frame = model.GetImage()->GetFrame(0);
    if (frame) {
      pixel_width = frame->GetWidth();
      pixel_height = frame->GetHeight();
    }
  }
  Json json = Json::Object();
  // The centre and size are truncated to whole numbers.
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
  // With no data model behind the markup there are no URLs, and each image model then gets an
  // empty one.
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
    // A primitive that is not an image still pushes an empty string, so entry i stays the i-th
    // primitive and lines up with the i-th model of the container.
    if (auto* image =
            dynamic_cast<watermark::WMDataImagePrimitive*>(primitive)) {
      // A loaded bitmap's URL comes first; otherwise the preferences turn the image's file name
      // into a URL, and without preferences the name is used as written.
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
                    const kestk::PageSetup& setup, kestk::RenderMedium medium) {
  // Rebuilt from the same setup and medium as the draw, so the surface reports the draw's size,
  // resolution and printing flag.
  const kgeom::Pipeline pipeline = kestk::MakePipeline(setup, medium);
  unsigned width = 0;
  unsigned height = 0;
  pipeline.GetPageSize(width, height);
  Json surface = Json::Object();
  surface.Set("width", width)
      .Set("height", height)
      .Set("dpi", static_cast<double>(pipeline.GetResolution()))
      .Set("printing", pipeline.IsPrinting());

  const std::vector<std::string> urls = ImageUrls(markup, page);
  Json models = Json::Array();
  const kcore::SmartPtr<kestmu::MarkupData>& content = markup.GetContent();
  // Each text's extent is that of its block as the viewer lays it out to
  // draw it, the measurement the component anchored it by. A markup that
  // the draw left out (hidden on screen, not printed on paper) is not laid
  // out either: that would set its models up.
  std::map<size_t, kgeom::DVec2> extents;
  kestmu::Primitives drawn;
  // On paper the markup is drawn only when it is printed, on screen only when it is visible.
  const bool drawn_here = medium == kestk::RenderMedium::kPaper
                              ? markup.IsPrinted()
                              : markup.GetVisibility();
  if (content && drawn_here) {
    for (const PageMark& mark : LayOutMarks(*content, setup, medium, &drawn)) {
      if (!mark.is_text) continue;
      // Turned in single precision, as the component turns its measure.
      kgeom::FBox2D box = mark.layout->GetBox();
      const float angle = static_cast<float>(mark.box.angle);
      if (angle != 0.0f) box = kgeom::FMat33::RotationZ(angle).Transform(box);
      const kgeom::FVec2 size = box.GetSize();
      // Keyed by the model's position in the container, the same index the loop below counts.
      extents[mark.model] = kgeom::DVec2(size.x, size.y);
    }
  }
  const auto* container =
      content
          ? dynamic_cast<const kestmu::ModelContainer*>(content->GetModelBase())
          : nullptr;
  // Content whose base model is not a container gives an empty models array.
  if (container != nullptr) {
    size_t index = 0;
    for (const kestmu::ModelBase* model = container->GetFirstModel();
         model != nullptr; model = model->GetNextModel(), ++index) {
      if (const auto* text = dynamic_cast<const kestmu::ModelText2D*>(model)) {
        const auto extent = extents.find(index);
        // A text with no laid-out extent, because the markup was not drawn or no mark matched it,
        // reports [0, 0].
        models.Add(TextJson(*text, extent != extents.end()
                                       ? extent->second
                                       : kgeom::DVec2(0, 0)));
      } else if (const auto* image =
                     dynamic_cast<const kestmu::ModelImage*>(model)) {
        // A model past the last primitive gets an empty URL instead of reading past the end of
        // urls.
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
