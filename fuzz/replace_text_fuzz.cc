// Text replacement with arbitrary texts, formats and viewer values: the
// user name, the model's instance names and path, and its properties (the
// values may hold tokens and references themselves). Replacement must end
// and stay within its length bound.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "kestk/component_node.h"
#include "kestk/drawing_scene.h"
#include "kestk/host.h"
#include "kestk/instance.h"
#include "kestk/shape_scene.h"
#include "kestk/shape_view.h"
#include "kestk/tree.h"
#include "kestk/world.h"
#include "watermark/display/my_setup_info.h"

namespace {

// Every input reuses this one world, and each run sets its user name before anything else, so no
// name carries over from one run to the next.
kestk::World& TheWorld() {
  // Lives as long as the process.
  static kestk::Host* const kHost = new kestk::Host();
  return *kHost->world();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Strings come from the front of the input and the integer and booleans from its end; once the
  // bytes run out, they read as empty, zero and false.
  FuzzedDataProvider in(data, size);
  kestk::World& world = TheWorld();
  world.SetUserName(kcore::Symbol(in.ConsumeRandomLengthString(64)));

  kcore::SmartPtr<kestk::ComponentNode> node(new kestk::ComponentNode(
      kcore::Symbol(in.ConsumeRandomLengthString(16))));
  // Up to six properties, whose names may be empty or repeat.
  const int properties = in.ConsumeIntegralInRange(0, 6);
  for (int i = 0; i < properties; ++i) {
    const std::string name = in.ConsumeRandomLengthString(12);
    node->AddProperty(kcore::Symbol(name),
                      kcore::Symbol(in.ConsumeRandomLengthString(48)));
  }
  kcore::SmartPtr<kestk::Tree> tree =
      kestk::Tree::Create(kcore::Symbol(in.ConsumeRandomLengthString(16)));
  kcore::SmartPtr<kestk::Instance> instance = tree->AddInstance(
      tree->GetRoot(), kcore::Symbol(in.ConsumeRandomLengthString(16)), node);
  // The path is set only half the time, so instances without one are covered too.
  if (in.ConsumeBool())
    instance->SetInstancePath(in.ConsumeRandomLengthString(24));

  kcore::SmartPtr<kestk::ShapeScene> shape(new kestk::ShapeScene());
  shape->SetCurrentInstance(instance);
  kcore::SmartPtr<kestk::Scene> scene = shape;
  // The view shows either the shape scene itself or a drawing scene over it, in either mode.
  if (in.ConsumeBool()) {
    kcore::SmartPtr<kestk::DrawingScene> drawing(new kestk::DrawingScene());
    drawing->mode = in.ConsumeBool() ? kestk::DrawingScene::kModeFromModel : 0;
    drawing->SetShapeScene(shape);
    scene = drawing;
  }
  kcore::SmartPtr<kestk::ShapeView> view(new kestk::ShapeView());
  view->SetScene(scene);

  const std::string time_format = in.ConsumeRandomLengthString(16);
  const std::string date_format = in.ConsumeRandomLengthString(16);
  // The rest of the input is the text, so it may hold any bytes, NUL included.
  const std::string text = in.ConsumeRemainingBytesAsString();
  {
    // The block ends the setup's life before the view is closed.
    MySetupInfo setup(nullptr, nullptr, kcore::SmartPtr<kestk::View>(view));
    const std::string out = setup.ReplaceText(text, time_format, date_format);
    // A text longer than kMaxReplacedText may not grow at all, while a shorter one may grow up to
    // kMaxReplacedText.
    const size_t bound = text.size() > MySetupInfo::kMaxReplacedText
                             ? text.size()
                             : MySetupInfo::kMaxReplacedText;
    if (out.size() > bound) std::abort();
  }
  view->Close();
  return 0;
}
