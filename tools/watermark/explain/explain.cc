/*
 * Explains how each mark of the shown watermark page gets its place. ExplainPage reads the global
 * placement frame and every primitive of the session's page, fills in the texts' variables with a
 * probe draw of their own, draws once more, and pairs each primitive with the container model and
 * the laid-out box at the same position. ExplanationJson and ExplanationText write the same
 * PageExplanation as JSON or as text for a person. Primitives, container models and
 * PageMark::model indices are matched only by their position in page order. FillVariables changes
 * the page's texts for its draw and puts them back before ExplainPage's own draw.
 */
#include "tools/watermark/explain/explain.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <utility>

#include "kestimg/image.h"
#include "kestk/image.h"
#include "kestmu/markup_data.h"
#include "kestmu/model_container.h"
#include "kestmu/model_image.h"
#include "kestmu/model_text2d.h"
#include "kestmu/primitives.h"
#include "tools/watermark/check/page_sweep.h"
#include "tools/watermark/lint/lint_text.h"
#include "watermark/data/definition_names.h"
#include "watermark/data/wm_data_global.h"
#include "watermark/data/wm_data_image_primitive.h"
#include "watermark/data/wm_data_page.h"
#include "watermark/data/wm_data_text_primitive.h"

namespace wmtool {
namespace {

// Stands between the variables of a text that is filled in to learn
// their values: a byte no value of a variable holds in practice.
constexpr char kSeparator = '\x1f';

// Turns box angles from radians into degrees for output: an angle of kPi / 2 is written as 90.
constexpr double kPi = 3.14159265358979323846;

// The component's own placement arithmetic, which a primitive keeps to
// itself and its kinds: a primitive of no page with the unit and anchors
// of the one explained.
class PlacementProbe : public watermark::WMDataImagePrimitive {
 public:
  // Copies only the unit and the two anchor types, which WMDataPrimitive declares. That lets the
  // probe stand in for a text primitive as well as an image one. Every other setting keeps its
  // default, so the inherited offset arithmetic sees just these three values.
  explicit PlacementProbe(const watermark::WMDataPrimitive& of) {
    SetUnitType(of.GetUnitType());
    SetXBaseType(of.GetXBaseType());
    SetYBaseType(of.GetYBaseType());
  }

  // Builds the frame from the page size in pixels, its dpi and the global settings. ExplainPage
  // reads scale, margins and available area from it. It is static, so no probe object is needed
  // just for the frame.
  static PlacementFrame Frame(const kestk::PageSetup& page,
                              const watermark::WMDataGlobal& global) {
    return MakePlacementFrame(kgeom::DVec2(page.width, page.height), page.dpi,
                              global);
  }

  // Converts a stored offset into device pixels under this probe's unit and anchors, against the
  // frame of the same page and global settings.
  kgeom::DPoint2D OffsetInPixels(const kgeom::DPoint2D& base,
                                 const kestk::PageSetup& page,
                                 const watermark::WMDataGlobal& global) const {
    return BaseOffsetInPixels(base, Frame(page, global));
  }
};

// Looks the value up when it lies in [0, count) and otherwise shows the raw number in brackets.
// With count 3, a value of 5 gives "(5)" and a value of -1 gives "(-1)", so an unknown setting
// never reads outside the name table.
template <class Names>
std::string NameOf(const Names* names, int value, int count) {
  return value >= 0 && value < count ? names[value]
                                     : "(" + std::to_string(value) + ")";
}

// The models of `content` in container order.
std::vector<const kestmu::ModelBase*> ModelsOf(
    const kestmu::MarkupData& content) {
  // The result is empty when the content's model base is null or is not a ModelContainer. Callers
  // then find no model at any position and leave those mark fields at their defaults.
  std::vector<const kestmu::ModelBase*> models;
  const auto* container =
      dynamic_cast<const kestmu::ModelContainer*>(content.GetModelBase());
  if (container == nullptr) return models;
  for (const kestmu::ModelBase* m = container->GetFirstModel(); m != nullptr;
       m = m->GetNextModel()) {
    models.push_back(m);
  }
  return models;
}

// The variables and property references of `text`, each once, in the
// order they first stand in it.
std::vector<std::string> TokensOf(const std::string& text) {
  // Each variable is recorded at its first occurrence only. Property references come from
  // PropertyReferences, and any reference already recorded is skipped, so each token appears once.
  std::vector<std::pair<size_t, std::string>> found;
  for (const char* name : watermark::definition::kVariables) {
    const std::string token = watermark::definition::Braced(name);
    const size_t at = text.find(token);
    if (at != std::string::npos) found.emplace_back(at, token);
  }
  // Each reference is searched for after the end of the previous match, so repeated references
  // line up with their own occurrences. A reference that is not found is kept at npos, and the
  // position sort puts it last.
  size_t from = 0;
  for (const std::string& reference : PropertyReferences(text)) {
    const size_t at = text.find(reference, from);
    from = at == std::string::npos ? from : at + reference.size();
    if (std::none_of(found.begin(), found.end(),
                     [&](const auto& f) { return f.second == reference; })) {
      found.emplace_back(at, reference);
    }
  }
  // Sorts by position of first occurrence. The sort is stable, so entries at equal positions keep
  // the order in which they were found.
  std::stable_sort(
      found.begin(), found.end(),
      [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> tokens;
  for (auto& f : found) tokens.push_back(std::move(f.second));
  return tokens;
}

// Splits at every separator and keeps empty parts. "\x1fa\x1fb\x1f" gives "", "a", "b" and "".
// Text without a separator gives one part, and empty text gives one empty part.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t from = 0;
  for (size_t at; (at = text.find(separator, from)) != std::string::npos;
       from = at + 1) {
    parts.push_back(text.substr(from, at - from));
  }
  parts.push_back(text.substr(from));
  return parts;
}

// Fills in the variables of every text of `page` by the component: each
// text primitive shows its tokens alone, separated, for one draw, and
// gets its text back. Returns the values by primitive position.
std::map<size_t, std::vector<FilledVariable>> FillVariables(
    kestmu::MarkupData& content, watermark::WMDataPage& page,
    const kestk::PageSetup& setup, kestk::RenderMedium medium) {
  // Positions count every primitive of the page, text or not, because the models of the draw are
  // indexed the same way. `saved` holds the original texts so they can be put back after the probe
  // draw.
  std::map<size_t, std::vector<std::string>> tokens;
  std::map<size_t, std::string> saved;
  watermark::WMDataPage::iterator it;
  size_t position = 0;
  // The comma operator advances `position` in the loop's increment, so primitives skipped by
  // `continue` still take up their index.
  for (watermark::WMDataPrimitive* p =
           page.GetFirstPrimitive(it, watermark::WMDataPage::eAnyPrimitive);
       p != nullptr;
       p = page.GetNextPrimitive(it, watermark::WMDataPage::eAnyPrimitive),
                                   ++position) {
    auto* text = dynamic_cast<watermark::WMDataTextPrimitive*>(p);
    if (text == nullptr) continue;
    std::vector<std::string> found = TokensOf(text->GetText());
    if (found.empty()) continue;
    // With tokens {a} and {b}, the probe is separator, {a}, separator, {b}, separator. Each value
    // then lands between two separators in the drawn text.
    std::string probe(1, kSeparator);
    for (const std::string& token : found) probe += token + kSeparator;
    saved[position] = text->GetText();
    text->SetText(probe);
    tokens[position] = std::move(found);
  }
  std::map<size_t, std::vector<FilledVariable>> filled;
  // Returns before any draw when no text has a token, so the page and its content are left
  // untouched.
  if (tokens.empty()) return filled;
  kestmu::Primitives drawn;
  // The marks this draw lays out are discarded. Only the models' filled-in texts are read
  // afterwards.
  LayOutMarks(content, setup, medium, &drawn);
  const std::vector<const kestmu::ModelBase*> models = ModelsOf(content);
  for (const auto& entry : tokens) {
    // A missing model, or a model that is not a text, leaves `values` empty, so every token then
    // stands as its own value.
    const auto* model =
        entry.first < models.size()
            ? dynamic_cast<const kestmu::ModelText2D*>(models[entry.first])
            : nullptr;
    std::vector<std::string> values;
    if (model != nullptr) values = Split(model->GetText(), kSeparator);
    // The text begins and ends with a separator: its parts are one empty
    // part, the values, and another empty part.
    for (size_t i = 0; i < entry.second.size(); ++i) {
      // Two tokens must split into four parts: an empty part, two values and another empty part.
      // Any other count, for example when a value itself contains the separator, falls back to the
      // token unchanged, so a value is never matched to the wrong token.
      const bool known = values.size() == entry.second.size() + 2;
      filled[entry.first].push_back(
          {entry.second[i], known ? values[i + 1] : entry.second[i]});
    }
  }
  // Walks the primitives in the same order as before and puts each saved text back. The
  // static_cast relies on `saved` holding only positions that were text primitives in the first
  // walk.
  position = 0;
  for (watermark::WMDataPrimitive* p =
           page.GetFirstPrimitive(it, watermark::WMDataPage::eAnyPrimitive);
       p != nullptr;
       p = page.GetNextPrimitive(it, watermark::WMDataPage::eAnyPrimitive),
                                   ++position) {
    const auto back = saved.find(position);
    if (back != saved.end()) {
      static_cast<watermark::WMDataTextPrimitive*>(p)->SetText(back->second);
    }
  }
  return filled;
}

// Copies the stored text settings. The justification table is read through NameOf with three
// names, so any other value is shown as "(n)".
void ExplainText(const watermark::WMDataTextPrimitive& text,
                 MarkExplanation* mark) {
  mark->offset = text.GetPosition();
  mark->text = text.GetText();
  mark->justification =
      NameOf(watermark::WMDataTextPrimitive::JustificationNames(),
             text.GetJustification(), 3);
  mark->diagonal = text.IsDiagonal();
  mark->angle = text.GetAngle();
  mark->font = text.GetFont();
  mark->size = text.GetSize();
}

void ExplainImage(const watermark::WMDataImagePrimitive& image,
                  MarkExplanation* mark) {
  // The image offset comes from the base offset, while a text's offset comes from its position.
  // ExplainPage converts both the same way.
  mark->offset = image.GetBaseOffset();
  mark->image = image.GetImage();
  mark->image_size = image.GetDeltaSize();
  mark->use_width = image.GetUseDeltaX();
  mark->use_height = image.GetUseDeltaY();
  mark->isotropic = image.IsIsotropic();
  const kcore::SmartPtr<kestk::Image>& bitmap = image.GetBitmap();
  // Each step of the chain tolerates the one before being empty. With no bitmap, no image data or
  // no frames, the pixel size stays 0 by 0. Only frame 0 is measured.
  const kcore::SmartPtr<kestimg::Image> pixels =
      bitmap ? bitmap->GetImageData() : nullptr;
  const kcore::SmartPtr<kestimg::Frame> frame =
      pixels && pixels->GetNumFrames() > 0 ? pixels->GetFrame(0) : nullptr;
  if (frame) {
    mark->pixels_width = frame->GetWidth();
    mark->pixels_height = frame->GetHeight();
  }
}

Json Pair(double a, double b) { return Json::Array().Add(a).Add(b); }

// The centre is the midpoint of opposite corners 0 and 2, so it follows the box's turn about its
// anchor. The width and height are those of the box before it is turned, and the bounds enclose
// the turned corners.
Json BoxJson(const MarkBox& box) {
  const std::array<kgeom::DPoint2D, 4> corners = box.Corners();
  Json corner_list = Json::Array();
  for (const kgeom::DPoint2D& c : corners) corner_list.Add(Pair(c.x, c.y));
  const kgeom::DBox2D bounds = box.Bounds();
  const kgeom::DVec2 size = box.box.GetSize();
  // Opposite corners: the centre, turned with the box about its anchor.
  const kgeom::DPoint2D center((corners[0].x + corners[2].x) / 2,
                               (corners[0].y + corners[2].y) / 2);
  Json json = Json::Object();
  json.Set("center", Pair(center.x, center.y))
      .Set("width", size.x)
      .Set("height", size.y)
      .Set("angle", box.angle * 180.0 / kPi)
      .Set("corners", std::move(corner_list))
      .Set("bounds", Json::Array()
                         .Add(bounds.p0.x)
                         .Add(bounds.p0.y)
                         .Add(bounds.p1.x)
                         .Add(bounds.p1.y));
  return json;
}

// A number for a person: to a thousandth.
std::string Number(double value) {
  // Rounds to three decimals before formatting: 1.23456 becomes 1.235 and 0.0004 becomes 0.
  return FormatNumber(std::round(value * 1000.0) / 1000.0);
}

std::string Pair(const kgeom::DPoint2D& p) {
  return Number(p.x) + ", " + Number(p.y);
}

}  // namespace

// Describes the page of the session's page type. The header fields are filled before any check, so
// an early return still names the definition, section, page and medium.
PageExplanation ExplainPage(Session& session, const kestk::PageSetup& page,
                            kestk::RenderMedium medium,
                            const SectionPrimitives& primitives) {
  PageExplanation out;
  out.definition = session.definition().shown;
  out.section = watermark::WMData::GetSectionName(session.page_type());
  out.page = page;
  out.printing = medium == kestk::RenderMedium::kPaper;
  watermark::WMMarkup& markup = session.markup();
  const kcore::SmartPtr<watermark::WMData>& data = markup.GetWMData();
  const kcore::SmartPtr<kestmu::MarkupData> content = markup.GetContent();
  // Without markup data or content, the explanation has a header and no marks.
  if (!data || !content) return out;
  const watermark::WMDataGlobal& global = data->GetGlobal();
  watermark::WMDataPage& data_page = data->GetPage(session.page_type());

  // Stores margins both as saved in the global settings and as resolved to pixels, in the order
  // left, top, right, bottom, so the two can be compared.
  const auto frame = PlacementProbe::Frame(page, global);
  out.resolution = global.resolution;
  out.scale = frame.scale;
  const int stored[4] = {global.left_margin, global.top_margin,
                         global.right_margin, global.bottom_margin};
  const double pixels[4] = {frame.margins.p0.x, frame.margins.p0.y,
                            frame.margins.p1.x, frame.margins.p1.y};
  std::copy(stored, stored + 4, out.margins_stored);
  std::copy(pixels, pixels + 4, out.margins_pixels);
  out.available = frame.area;

  // Runs before the drawing below and restores the texts itself, so the models read afterwards
  // show the real filled-in texts rather than the probe.
  std::map<size_t, std::vector<FilledVariable>> variables =
      FillVariables(*content, data_page, page, medium);
  kestmu::Primitives drawn;
  const std::vector<PageMark> marks =
      LayOutMarks(*content, page, medium, &drawn);
  const std::vector<const kestmu::ModelBase*> models = ModelsOf(*content);

  watermark::WMDataPage::iterator it;
  size_t position = 0;
  for (watermark::WMDataPrimitive* p = data_page.GetFirstPrimitive(
           it, watermark::WMDataPage::eAnyPrimitive);
       p != nullptr;
       p = data_page.GetNextPrimitive(it, watermark::WMDataPage::eAnyPrimitive),
                                   ++position) {
    MarkExplanation mark;
    // A mark without a name from the definition is numbered from 1: position 0 becomes "mark 1".
    // Its line stays 0 when it is unknown.
    mark.name = position < primitives.names.size()
                    ? primitives.names[position]
                    : "mark " + std::to_string(position + 1);
    mark.line =
        position < primitives.lines.size() ? primitives.lines[position] : 0;
    mark.unit = NameOf(watermark::WMDataPrimitive::UnitTypeNames(),
                       p->GetUnitType(), 3);
    mark.x_base = NameOf(watermark::WMDataPrimitive::XBaseTypeNames(),
                         p->GetXBaseType(), 3);
    mark.y_base = NameOf(watermark::WMDataPrimitive::YBaseTypeNames(),
                         p->GetYBaseType(), 3);
    if (const auto* text = dynamic_cast<watermark::WMDataTextPrimitive*>(p)) {
      mark.is_text = true;
      ExplainText(*text, &mark);
    } else if (const auto* image =
                   dynamic_cast<watermark::WMDataImagePrimitive*>(p)) {
      ExplainImage(*image, &mark);
    }
    // A new probe for each primitive applies that primitive's own unit and anchors to the offset
    // read just above.
    mark.offset_pixels =
        PlacementProbe(*p).OffsetInPixels(mark.offset, page, global);
    // operator[] yields an empty list for positions that had no tokens, including every image.
    mark.variables = std::move(variables[position]);
    const kestmu::ModelBase* model =
        position < models.size() ? models[position] : nullptr;
    // The model at the same container position gives the shown text and centre. Any other kind of
    // model leaves these fields at their defaults.
    if (const auto* text = dynamic_cast<const kestmu::ModelText2D*>(model)) {
      mark.shown = text->GetText();
      const kgeom::DPoint3D& pos = text->GetLocation().GetPos();
      mark.model_position = kgeom::DPoint2D(pos.x, pos.y);
    } else if (const auto* image =
                   dynamic_cast<const kestmu::ModelImage*>(model)) {
      mark.model_position =
          kgeom::DPoint2D(image->GetCenterX(), image->GetCenterY());
      mark.model_width = image->GetWidth();
      mark.model_height = image->GetHeight();
    }
    // Every laid-out mark whose model index equals this position is visited, and the last one
    // wins. When none matches, `drawn` stays false.
    for (const PageMark& m : marks) {
      if (m.model != position) continue;
      mark.drawn = true;
      mark.box = m.box;
    }
    out.marks.push_back(std::move(mark));
  }
  return out;
}

// Builds the nested JSON layout that explain.h documents. Text and image marks differ only in the
// stored values, in "shown" and "variables" versus "pixels", and in the model's size.
Json ExplanationJson(const PageExplanation& e) {
  Json surface = Json::Object();
  // The print offset is written as 0, 0 on screen, whatever the page setup holds.
  surface.Set("width", e.page.width)
      .Set("height", e.page.height)
      .Set("dpi", static_cast<double>(e.page.dpi))
      .Set("printing", e.printing)
      .Set("print_offset", Json::Array()
                               .Add(e.printing ? e.page.print_offset_x : 0u)
                               .Add(e.printing ? e.page.print_offset_y : 0u));
  Json stored = Json::Array();
  Json pixels = Json::Array();
  for (int i = 0; i < 4; ++i) {
    stored.Add(e.margins_stored[i]);
    pixels.Add(e.margins_pixels[i]);
  }
  Json frame = Json::Object();
  frame.Set("resolution", e.resolution)
      .Set("scale", static_cast<double>(e.scale))
      .Set("margins", Json::Object()
                          .Set("stored", std::move(stored))
                          .Set("pixels", std::move(pixels)))
      .Set("available", Pair(e.available.x, e.available.y));
  Json marks = Json::Array();
  for (const MarkExplanation& m : e.marks) {
    Json values = Json::Object();
    values.Set("unit", m.unit)
        .Set("anchor", Json::Array().Add(m.x_base).Add(m.y_base))
        .Set("offset", Pair(m.offset.x, m.offset.y));
    Json mark = Json::Object();
    mark.Set("name", m.name)
        .Set("line", static_cast<double>(m.line))
        .Set("type", m.is_text ? "text" : "image");
    Json model = Json::Object();
    model.Set("x", m.model_position.x).Set("y", m.model_position.y);
    if (m.is_text) {
      values.Set("text", m.text)
          .Set("justification", m.justification)
          .Set("diagonal", m.diagonal)
          .Set("angle", m.angle)
          .Set("font", m.font)
          .Set("size", m.size);
    } else {
      values.Set("image", m.image)
          .Set("size", Pair(m.image_size.x, m.image_size.y))
          .Set("use_size", Json::Array().Add(m.use_width).Add(m.use_height))
          .Set("isotropic", m.isotropic);
      model.Set("width", m.model_width).Set("height", m.model_height);
    }
    mark.Set("stored", std::move(values))
        .Set("offset_pixels", Pair(m.offset_pixels.x, m.offset_pixels.y));
    if (m.is_text) {
      Json variables = Json::Array();
      for (const FilledVariable& v : m.variables) {
        variables.Add(
            Json::Object().Set("name", v.token).Set("value", v.value));
      }
      mark.Set("shown", m.shown).Set("variables", std::move(variables));
    } else {
      mark.Set("pixels",
               Json::Array().Add(m.pixels_width).Add(m.pixels_height));
    }
    mark.Set("model", std::move(model))
        .Set("box", m.drawn ? BoxJson(m.box) : Json());
    marks.Add(std::move(mark));
  }
  Json json = Json::Object();
  json.Set("definition", e.definition)
      .Set("page", e.section)
      .Set("surface", std::move(surface))
      .Set("frame", std::move(frame))
      .Set("marks", std::move(marks));
  return json;
}

// Writes a header with the surface and placement frame, then one block per mark. Offsets and sizes
// use three-decimal numbers, and box bounds are measured from the top left corner.
std::string ExplanationText(const PageExplanation& e) {
  std::string out = e.definition + ": the [" + e.section + "] page on " +
                    std::to_string(e.page.width) + " x " +
                    std::to_string(e.page.height) + " pixels at " +
                    Number(e.page.dpi) + " dpi, " +
                    (e.printing ? "printed" : "on screen");
  // The print offset is mentioned only when printing and when at least one of its coordinates is
  // nonzero.
  if (e.printing && (e.page.print_offset_x != 0 || e.page.print_offset_y != 0))
    out += ", print offset " + std::to_string(e.page.print_offset_x) + ", " +
           std::to_string(e.page.print_offset_y);
  out += "\n  design resolution " + std::to_string(e.resolution) +
         " dpi, scale " + Number(e.scale) + "\n  margins (left, top, right, " +
         "bottom) " + std::to_string(e.margins_stored[0]) + ", " +
         std::to_string(e.margins_stored[1]) + ", " +
         std::to_string(e.margins_stored[2]) + ", " +
         std::to_string(e.margins_stored[3]) + " = " +
         Number(e.margins_pixels[0]) + ", " + Number(e.margins_pixels[1]) +
         ", " + Number(e.margins_pixels[2]) + ", " +
         Number(e.margins_pixels[3]) + " px\n  available area " +
         Number(e.available.x) + " x " + Number(e.available.y) + " px\n";
  for (const MarkExplanation& m : e.marks) {
    out += "\n" + m.name;
    if (m.line > 0) out += " (line " + std::to_string(m.line) + ")";
    out += ": " + (m.is_text ? Quote(m.text, 200) : Quote(m.image, 200)) + "\n";
    out += "  unit " + m.unit + ", anchor " + m.x_base + " " + m.y_base +
           ", offset " + Pair(m.offset) + " = " + Pair(m.offset_pixels) +
           " px\n";
    if (m.is_text) {
      out += "  font " + Quote(m.font) + " size " + std::to_string(m.size) +
             ", justification " + m.justification + ", " +
             (m.diagonal ? "diagonal at " + std::to_string(m.angle) + " degrees"
                         : "not diagonal (angle " + std::to_string(m.angle) +
                               " not applied)") +
             "\n  shown " + Quote(m.shown, 200) + "\n";
      for (const FilledVariable& v : m.variables) {
        out += "    " + v.token + " = " + Quote(v.value, 200) + "\n";
      }
      out += "  model: block centre " + Pair(m.model_position) +
             " px (y upwards)\n";
    } else {
      out += "  size " + Pair(kgeom::DPoint2D(m.image_size.x, m.image_size.y)) +
             ", used for width " + (m.use_width ? "yes" : "no") + ", height " +
             (m.use_height ? "yes" : "no") + ", " +
             (m.isotropic ? "kept in proportion" : "not kept in proportion") +
             "; picture " + std::to_string(m.pixels_width) + " x " +
             std::to_string(m.pixels_height) + " px\n";
      out += "  model: centre " + Pair(m.model_position) + " px (y upwards), " +
             std::to_string(m.model_width) + " x " +
             std::to_string(m.model_height) + " px\n";
    }
    // Undrawn marks end after their model line, because they have no box to describe.
    if (!m.drawn) {
      out += "  draws nothing\n";
      continue;
    }
    const kgeom::DBox2D bounds = m.box.Bounds();
    const kgeom::DVec2 size = m.box.box.GetSize();
    out += "  box " + Number(size.x) + " x " + Number(size.y) + " px";
    // A box with no turn says nothing of its angle.
    if (m.box.angle != 0.0) {
      out += " turned " + Number(m.box.angle * 180.0 / kPi) + " degrees";
    }
    out += ", within " + Number(bounds.p0.x) + ", " + Number(bounds.p0.y) +
           " to " + Number(bounds.p1.x) + ", " + Number(bounds.p1.y) +
           " (from the top left corner)\n";
  }
  return out;
}

}  // namespace wmtool
