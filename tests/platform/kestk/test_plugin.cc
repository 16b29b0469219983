// A component plug-in for the ComponentLibrary tests. Its one component,
// "probe", is a view actor that watches a drawing view and shows one markup
// in it while the view's watermark is enabled. Built twice: whole, and
// without KestDllCreateComponent (KESTK_TEST_PLUGIN_INCOMPLETE).
#include <stdexcept>
#include <string>

#include "kcore/smart_ptr.h"
#include "kestk/component_entry.h"
#include "kestk/drawing_view.h"
#include "kestk/markup.h"
#include "kestk/view_actor.h"
#include "kplat/kest_tracer.h"

#define TEST_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

void Trace(const char* what) {
  kplat::KestTracer("testplugin", "entry")(kplat::kTraceError, "%s", what);
}

class ProbeMarkup : public kestk::Markup {
 protected:
  ~ProbeMarkup() override = default;
};

class Probe;

class ProbeObserver : public kestk::DrawingViewObserver {
 public:
  explicit ProbeObserver(Probe* probe) : probe_(probe) {}
  void OnWatermarkChange() override;

 private:
  Probe* const probe_;  // the probe unregisters this observer when it ends
};

class Probe : public kestk::ViewActor {
 public:
  const char* GetDebugClassName() const override { return "Probe"; }

  void Init(const kcore::SmartPtr<kestk::View>& view) override {
    view_ = kcore::DynamicCast<kestk::DrawingView>(view);
    if (!view_) return;
    observer_ = new ProbeObserver(this);
    view_->RegisterObserver(observer_);
    Update();
  }

  void Destroy() override {
    if (view_) {
      if (markup_) view_->RemoveMarkup(markup_);
      view_->UnregisterObserver(observer_);
    }
    markup_ = nullptr;
    observer_ = nullptr;
    view_ = nullptr;
  }

  void Update() {
    bool enabled = false;
    kcore::SmartPtr<kestk::Preferences> preferences;
    view_->GetWatermarkURL(enabled, preferences);
    if (enabled && !markup_) {
      markup_ = new ProbeMarkup();
      view_->AddMarkup(markup_);
    } else if (!enabled && markup_) {
      view_->RemoveMarkup(markup_);
      markup_ = nullptr;
    }
  }

 protected:
  ~Probe() override { Destroy(); }

 private:
  kcore::SmartPtr<kestk::DrawingView> view_;
  kcore::SmartPtr<ProbeObserver> observer_;
  kcore::SmartPtr<kestk::Markup> markup_;
};

void ProbeObserver::OnWatermarkChange() { probe_->Update(); }

// A counted object that is no view actor.
class Plain : public kcore::RefCounted {};

}  // namespace

TEST_PLUGIN_EXPORT void KestDllInit() { Trace("init"); }

TEST_PLUGIN_EXPORT void KestDllTerminate() { Trace("terminate"); }

#ifndef KESTK_TEST_PLUGIN_INCOMPLETE
TEST_PLUGIN_EXPORT bool KestDllCreateComponent(
    const std::string& view_type,
    const kcore::SmartPtr<kcore::RefCounted>& /*context*/,
    const std::string& component_name,
    kcore::SmartPtr<kcore::RefCounted>& out) {
  if (component_name == "throw") throw std::runtime_error("probe failure");
  if (component_name == "plain") {
    out = new Plain();
    return true;
  }
  if (component_name == "empty") return true;  // claims success, makes none
  if (component_name != "probe" || view_type != "drawingview") return false;
  out = new Probe();
  return true;
}
#endif
