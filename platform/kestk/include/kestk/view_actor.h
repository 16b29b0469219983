#ifndef KESTK_VIEW_ACTOR_H_
#define KESTK_VIEW_ACTOR_H_

#include "kcore/memory_pool.h"
#include "kcore/ref_counted.h"
#include "kcore/smart_ptr.h"

namespace kestk {

class View;

// A component that acts on one view: the viewer makes it through a
// plug-in's factory (ComponentLibrary::CreateComponent), binds it to its view
// with Init, and ends it with Destroy before it lets the actor go. What an
// actor does in between (observe the view, put markups into it) is its own.
//
// Reference counted (kcore::RefCounted as a virtual base) and pooled. Its
// calls come on the viewer thread. The order of the virtual operations in
// the class's table is fixed: destructor, GetDebugClassName, Init, Destroy.
class ViewActor : public virtual kcore::RefCounted,
                  public kcore::MemoryPoolAllocated {
 public:
  ViewActor(const ViewActor&) = delete;
  ViewActor& operator=(const ViewActor&) = delete;

  // The class's name for diagnostics: "kestk::ViewActor" here.
  virtual const char* GetDebugClassName() const;
  // Binds the actor to `view`. Called once, before anything else. Does
  // nothing by default.
  virtual void Init(const kcore::SmartPtr<View>& view);
  // Ends the actor's work on its view: it must let go of the view and of
  // what it put there. The viewer calls it before dropping the actor. Does
  // nothing by default.
  virtual void Destroy();

 protected:
  ViewActor();
  ~ViewActor() override;
};

}  // namespace kestk

#endif  // KESTK_VIEW_ACTOR_H_
