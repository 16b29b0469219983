/*
 * Supplies a watermark's setup queries from the viewer. Page size, resolution and print offset
 * come from the draw's pipeline, and text extents come from the 2D context and the font library.
 * Text substitution uses the view's scene, captured at construction. ReplaceText first finds a
 * model instance: the scene's own, or the source model's for a drawing made from a 3D model. It
 * then expands property references against that instance's component properties, and then the
 * braced variables in a fixed order, each bounded by kMaxReplacedText. Each query falls back to
 * zero, empty or unchanged text when its pipeline, context or scene is absent.
 */
#include "watermark/display/my_setup_info.h"

#include <vector>

#include "attrs/text_attr.h"
#include "kcore/localizer.h"
#include "kcore/text_encoding.h"
#include "kcore/time.h"
#include "kestcontext/context2d.h"
#include "kestfont/font_lib.h"
#include "kestfont/trivial_text_layout.h"
#include "kestk/component_node.h"
#include "kestk/document_scene.h"
#include "kestk/drawing_scene.h"
#include "kestk/instance.h"
#include "kestk/property.h"
#include "kestk/scene.h"
#include "kestk/scene_2d.h"
#include "kestk/shape_scene.h"
#include "kestk/tree.h"
#include "kestk/view.h"
#include "kestk/viewable_source.h"
#include "kestk/world.h"
#include "kgeom/fmat33.h"
#include "kgeom/length_unit.h"
#include "kgeom/pipeline.h"
#include "watermark/data/ascii.h"
#include "watermark/data/definition_names.h"
#include "watermark/display/text_replacement.h"

namespace {

namespace names = watermark::definition;

// The layout values the viewer's text measurement uses: lines aligned
// left, anchored at the top left of the block, drawn filled and smoothed,
// line breaks honoured, measured by the typographic extent.
constexpr int kLayoutAlignment = 0;
constexpr int kLayoutAnchor = 7;
constexpr int kLayoutFaceRepresentation = 5;

// The component's properties whose names equal `name` ignoring case,
// their values joined by one blank.
std::string CollectProperties(
    const std::vector<kcore::SmartPtr<kestk::Property>>& properties,
    const std::string& name) {
  std::string collected;
  for (const kcore::SmartPtr<kestk::Property>& p : properties) {
    if (!p) continue;
    kcore::Symbol property_name;
    p->GetName(property_name);  // an absent name stays empty
    // Null entries and properties with other names are skipped, so two properties named "Mass" and
    // "mass" with values 2 and 3 give "2 3".
    if (!watermark::EqualsIgnoringAsciiCase(property_name.str(), name.c_str()))
      continue;
    // A blank is added only once something has been collected, so leading empty values leave no
    // blank: values "", "a" give "a", while "a", "" give "a ".
    if (!collected.empty()) collected += ' ';
    collected += p->GetValueText().str();
  }
  return collected;
}

}  // namespace

// The scene is fetched once, here. With a null view, scene_ stays empty, so ReplaceText finds no
// instance and gives an empty file name.
MySetupInfo::MySetupInfo(const kgeom::Pipeline* pipeline,
                         kestcontext::Context2D* context,
                         const kcore::SmartPtr<kestk::View>& view)
    : pipeline_(pipeline), context_(context), view_(view) {
  if (view_) view_->GetScene(scene_);
}

MySetupInfo::~MySetupInfo() = default;

kgeom::DVec2 MySetupInfo::GetPageSize() {
  if (pipeline_ == nullptr) return kgeom::DVec2(0, 0);
  unsigned w = 0;
  unsigned h = 0;
  // While printing, the print size replaces the window size; the unsigned sizes are widened to
  // doubles.
  if (pipeline_->IsPrinting()) {
    pipeline_->GetPrintSize(w, h);
  } else {
    pipeline_->GetWindowSize(w, h);
  }
  return kgeom::DVec2(w, h);
}

float MySetupInfo::GetResolution() {
  return pipeline_ == nullptr ? 0.0f : pipeline_->GetResolution();
}

// The outputs are zeroed first, so a screen draw or a missing pipeline reports no offset instead
// of leaving the caller's values.
void MySetupInfo::GetPrintOffset(unsigned& x, unsigned& y) {
  x = 0;
  y = 0;
  if (pipeline_ != nullptr && pipeline_->IsPrinting())
    pipeline_->GetPrintOffset(x, y);
}

kgeom::DVec2 MySetupInfo::GetTextExtent(
    const std::string& text, kcore::SmartPtr<attrs::TextAttr>& font) {
  // With no context to lay out in, or no font, the extent is zero.
  if (context_ == nullptr || !font) return kgeom::DVec2::ZERO;
  const kcore::SmartPtr<kestfont::FontFace> face =
      kestfont::FontLib::Instance().GetFontFace(
          font->GetFontName(), font->IsItalic(), font->IsBold());
  kestfont::TrivialTextLayout layout(kcore::Utf8ToWideStr(text), face,
                                     font->GetSizeInPoints(), font->GetColor(),
                                     kLayoutAlignment, kLayoutAnchor,
                                     kLayoutFaceRepresentation, true, true);
  // The box is measured unrotated and then transformed by the font's angle, so an angled text
  // reports the size of the transformed box.
  kgeom::FBox2D box = layout.LayoutText(context_);
  if (font->GetAngle() != 0.0f)
    box = kgeom::FMat33::RotationZ(font->GetAngle()).Transform(box);
  const kgeom::FVec2 size = box.GetSize();
  return kgeom::DVec2(size.x, size.y);
}

std::string MySetupInfo::ReplaceText(const std::string& text,
                                     const std::string& time_format,
                                     const std::string& date_format) {
  // The model instance: the scene's own, or, for a drawing made from a 3D
  // model, that model's.
  kcore::SmartPtr<kestk::Instance> instance;
  bool model_drawing = false;
  if (scene_) {
    scene_->GetCurrentInstance(instance);
    // A drawing's source model is consulted only when the scene itself has no current instance.
    // model_drawing also decides the file-name value further down.
    if (!instance && scene_->IsATypeOf(kestk::DrawingScene::CLASS_TYPE)) {
      const auto* drawing =
          static_cast<const kestk::DrawingScene*>(scene_.Get());
      if (drawing->mode == kestk::DrawingScene::kModeFromModel) {
        model_drawing = true;
        kcore::SmartPtr<kestk::ShapeScene> shape;
        if (drawing->GetShapeScene(shape) && shape)
          shape->GetCurrentInstance(instance);
      }
    }
  }

  std::string result = text;
  if (instance) {
    std::vector<kcore::SmartPtr<kestk::Property>> properties;
    const kcore::SmartPtr<kestk::ComponentNode> component =
        instance->GetComponentNode();
    if (component) component->GetProperties(properties);
    // Property references are expanded first and only once. A property value containing "{date}"
    // is therefore expanded by the later variable pass, while a variable's value containing
    // "<name>" is not.
    result = watermark::ReplacePropertyReferences(
        text,
        [&](const std::string& name) {
          return CollectProperties(properties, name);
        },
        kMaxReplacedText);
  }

  // Each value is found only when its token occurs.
  const auto replace = [&](const char* variable, const auto& value) {
    const std::string t = names::Braced(variable);
    if (result.find(t) == std::string::npos) return;
    // Variables are handled in sequence on the growing result, so a value inserted by an earlier
    // variable can be expanded by a later one; for example, a user name containing "{time}" gets
    // the time.
    watermark::ReplaceToken(result, t, value(), kMaxReplacedText);
  };
  if (instance) {
    // A missing tree or root gives an empty value, so the token is removed rather than kept.
    replace(names::kRootCompNameVariable, [&] {
      const kcore::SmartPtr<kestk::Tree> tree = instance->GetTree();
      const kcore::SmartPtr<kestk::Instance> root =
          tree ? tree->GetRoot() : nullptr;
      return root ? root->GetInstanceName().str() : std::string();
    });
    replace(names::kCompNameVariable,
            [&] { return instance->GetInstanceName().str(); });
    replace(names::kCompPathVariable,
            [&] { return instance->GetInstancePath(); });
  }
  replace(names::kFileNameVariable, [&] {
    // Shape scenes and model-derived drawings take a localised message instead of a file name.
    // Other 2D scenes use their viewable source's display name, and any other scene gives an empty
    // value.
    if ((scene_ && scene_->IsATypeOf(kestk::ShapeScene::CLASS_TYPE)) ||
        model_drawing) {
      return kcore::Localizer("kestbase:kestmodulesStrings")
          .LocalizeMessage("301", kcore::Localizer::kReturnEmpty);
    }
    if (scene_ && scene_->IsATypeOf(kestk::Scene2D::CLASS_TYPE)) {
      kcore::SmartPtr<kestk::ViewableSource> source;
      if (static_cast<const kestk::Scene2D*>(scene_.Get())
              ->GetViewableSource(source) &&
          source) {
        return source->GetDisplayName().str();
      }
    }
    return std::string();
  });
  // The world is fetched once and shared by the user-name and units values. When it is null, both
  // give empty strings.
  const kcore::SmartPtr<kestk::World> world = kestk::World::GetWorld();
  replace(names::kUserNameVariable,
          [&] { return world ? world->GetUserName().str() : std::string(); });
  replace(names::kTabVariable, [] { return std::string(8, ' '); });
  const bool document =
      scene_ && scene_->IsATypeOf(kestk::DocumentScene::CLASS_TYPE);
  if (!document) {
    replace(names::kCrVariable, [] { return std::string("\r"); });
    replace(names::kLfVariable, [] { return std::string("\n"); });
  }
  // One time value serves both "{time}" and "{date}", so the two describe the same instant even if
  // the call crosses midnight.
  const kcore::Time now;
  replace(names::kTimeVariable,
          [&] { return now.ToLocalTimeString(time_format); });
  replace(names::kDateVariable,
          [&] { return now.ToLocalTimeString(date_format); });
  replace(names::kUnitsVariable, [&] {
    if (!world) return std::string();
    unsigned char unit = world->GetActiveUnits(scene_);
    // An unknown active unit for this scene is replaced by the shape-scene default before its
    // abbreviation is looked up.
    if (unit == kgeom::LengthUnit::UNKNOWN)
      unit = world->GetDefaultUnits(kestk::ShapeScene::CLASS_TYPE);
    return std::string(kgeom::LengthUnit::GetAbbreviation(unit));
  });
  return result;
}
