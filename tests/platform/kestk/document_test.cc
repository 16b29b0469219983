/*
 * Exercises kestk's document model: trees of instances and their component nodes, property
 * assignments and the groups that hide unloaded values, scenes that point at instances, shape
 * scenes or viewable sources, and the multi-root container that picks a primary structure.
 * NamesAndValues flattens a component node's properties into name/value text pairs so a whole list
 * can be compared at once. The PropertyLoadTest fixture places a structure with one "General"
 * group and a one-property tree into the world's container as primary. Loads requested through the
 * world only take effect once DispatchPending runs the pending work.
 */
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "kcore/smart_ptr.h"
#include "kestk/drawing_scene.h"
#include "kestk/image_scene.h"
#include "kestk/instance.h"
#include "kestk/multi_root_container.h"
#include "kestk/property.h"
#include "kestk/property_group_info_visitor.h"
#include "kestk/shape_scene.h"
#include "kestk/structure.h"
#include "kestk/tree.h"
#include "kestk/world.h"
#include "kestloader/property_loader_event.h"

namespace {

using kcore::SmartPtr;

// Pairs come in the order GetProperties yields them. A property whose group is not loaded gives
// empty value text, as the properties test shows.
std::vector<std::pair<std::string, std::string>> NamesAndValues(
    const SmartPtr<kestk::Instance>& instance) {
  std::vector<SmartPtr<kestk::Property>> properties;
  instance->GetComponentNode()->GetProperties(properties);
  std::vector<std::pair<std::string, std::string>> out;
  for (const SmartPtr<kestk::Property>& p : properties) {
    kcore::Symbol name;
    p->GetName(name);
    out.emplace_back(name.str(), p->GetValueText().str());
  }
  return out;
}

TEST(TreeTest, BuildsInstancesWithNamesPathsAndComponents) {
  SmartPtr<kestk::Tree> tree = kestk::Tree::Create("Bracket");
  SmartPtr<kestk::Instance> root = tree->GetRoot();
  SmartPtr<kestk::Instance> sub = tree->AddInstance(root, "Hinge");
  // The component node is made first so that two instances can share it.
  SmartPtr<kestk::ComponentNode> bolt(new kestk::ComponentNode("Bolt"));
  SmartPtr<kestk::Instance> bolt1 = tree->AddInstance(sub, "Bolt:1", bolt);
  SmartPtr<kestk::Instance> bolt2 = tree->AddInstance(sub, "Bolt:2", bolt);

  EXPECT_EQ("Bracket", root->GetInstanceName().str());
  // The root's path is just its name; deeper paths join instance names with '/' from the root
  // down.
  EXPECT_EQ("Bracket", root->GetInstancePath());
  EXPECT_EQ("Bracket/Hinge/Bolt:2", bolt2->GetInstancePath());
  EXPECT_EQ(tree.Get(), bolt1->GetTree().Get());
  EXPECT_EQ(root.Get(), bolt1->GetTree()->GetRoot().Get());
  EXPECT_EQ(sub.Get(), bolt1->GetParent().Get());
  EXPECT_EQ(2u, sub->GetChildren().size());
  // Instances may share a component; an instance without one gets its own.
  EXPECT_EQ(bolt.Get(), bolt2->GetComponentNode().Get());
  EXPECT_EQ("Hinge", sub->GetComponentNode()->GetName().str());
  EXPECT_EQ("Bracket", root->GetComponentNode()->GetName().str());

  // An explicit path overrides the derived one; setting it back to empty returns to the derived
  // path.
  bolt1->SetInstancePath("/hinge/bolt[1]");
  EXPECT_EQ("/hinge/bolt[1]", bolt1->GetInstancePath());
  bolt1->SetInstancePath("");
  EXPECT_EQ("Bracket/Hinge/Bolt:1", bolt1->GetInstancePath());

  // Only instances of this tree may be parents.
  SmartPtr<kestk::Tree> other = kestk::Tree::Create("Other");
  // AddInstance returns null rather than adopt a parent from another tree, and it does the same
  // for a null parent.
  EXPECT_TRUE(other->AddInstance(root, "x").IsNull());
  EXPECT_TRUE(other->AddInstance(nullptr, "x").IsNull());
}

TEST(TreeTest, LinksUpwardsReadEmptyOnceTheTreeIsGone) {
  SmartPtr<kestk::Tree> tree = kestk::Tree::Create("Bracket");
  SmartPtr<kestk::Instance> child = tree->AddInstance(tree->GetRoot(), "Pin");
  SmartPtr<kestk::Instance> grandchild = tree->AddInstance(child, "Head");
  tree = nullptr;  // the root goes with the tree; `child` stays
  // Upward links do not keep the tree alive, so both descendants report no tree and child reports
  // no parent. grandchild still finds child, which the test holds, and its path now starts at
  // child: "Pin/Head".
  EXPECT_TRUE(child->GetTree().IsNull());
  EXPECT_TRUE(child->GetParent().IsNull());
  EXPECT_TRUE(grandchild->GetTree().IsNull());
  EXPECT_EQ(child.Get(), grandchild->GetParent().Get());
  EXPECT_EQ("Pin/Head", grandchild->GetInstancePath());
}

TEST(SceneTest, AShapeSceneKeepsTheTreeOfItsInstance) {
  SmartPtr<kestk::ShapeScene> scene(new kestk::ShapeScene());
  SmartPtr<kestk::Instance> instance;
  // GetCurrentInstance returns false while no instance is set.
  EXPECT_FALSE(scene->GetCurrentInstance(instance));
  {
    SmartPtr<kestk::Tree> tree = kestk::Tree::Create("Bracket");
    // The tree's local pointer ends with this block, yet the scene keeps the tree reachable
    // through its instance, as the checks after it show.
    scene->SetCurrentInstance(tree->AddInstance(tree->GetRoot(), "Pin"));
  }
  ASSERT_TRUE(scene->GetCurrentInstance(instance));
  ASSERT_TRUE(instance->GetTree());
  EXPECT_EQ("Bracket", instance->GetTree()->GetRoot()->GetInstanceName().str());
  scene->SetCurrentInstance(nullptr);
  // Clearing the instance makes the getter return false and also nulls the caller's pointer.
  EXPECT_FALSE(scene->GetCurrentInstance(instance));
  EXPECT_TRUE(instance.IsNull());
}

TEST(SceneTest, ADrawingMadeFromAModelGivesItsShapeScene) {
  SmartPtr<kestk::DrawingScene> drawing(new kestk::DrawingScene());
  SmartPtr<kestk::ShapeScene> shape;
  SmartPtr<kestk::Instance> instance;
  // A new drawing starts in sheet mode, with no shape scene and no instance.
  EXPECT_EQ(kestk::DrawingScene::kModeSheet, drawing->mode);
  EXPECT_FALSE(drawing->GetShapeScene(shape));
  EXPECT_FALSE(drawing->GetCurrentInstance(instance));

  SmartPtr<kestk::ShapeScene> model(new kestk::ShapeScene());
  // mode is a public field set directly; the shape scene is given after switching to model mode.
  drawing->mode = kestk::DrawingScene::kModeFromModel;
  drawing->SetShapeScene(model);
  ASSERT_TRUE(drawing->GetShapeScene(shape));
  EXPECT_EQ(model.Get(), shape.Get());

  SmartPtr<kestk::ViewableSource> source;
  // The drawing has no viewable source; the image scene below is given one, with a display name
  // and a URL.
  EXPECT_FALSE(drawing->GetViewableSource(source));
  SmartPtr<kestk::ImageScene> image(new kestk::ImageScene());
  image->SetViewableSource(
      new kestk::ViewableSource("photo.png", "file:///data/photo.png"));
  ASSERT_TRUE(image->GetViewableSource(source));
  EXPECT_EQ("photo.png", source->GetDisplayName().str());
  EXPECT_EQ("file:///data/photo.png", source->GetURL().str());
}

TEST(PropertiesTest, KeepOrderAndDuplicatesAndHideUnloadedGroups) {
  SmartPtr<kestk::Structure> structure(new kestk::Structure());
  SmartPtr<kestk::PropertyGroup> mass = structure->AddPropertyGroup("Mass");
  SmartPtr<kestk::Tree> tree = kestk::Tree::Create("Bracket");
  SmartPtr<kestk::ComponentNode> node = tree->GetRoot()->GetComponentNode();
  node->AddProperty("Material", "Steel");
  // Weight goes into the Mass group, which is not loaded yet, so its value reads empty until
  // SetLoaded(true).
  node->AddProperty("Weight", "12 kg", mass);
  // An assignment splits at the first '=', so "material=Zinc=Cast" gives name "material" and value
  // "Zinc=Cast". "=nameless" gives an empty name, and text with no '=' is refused.
  EXPECT_TRUE(node->AddPropertyAssignment("material=Zinc=Cast"));
  EXPECT_TRUE(node->AddPropertyAssignment("=nameless"));
  EXPECT_FALSE(node->AddPropertyAssignment("no value"));

  using Rows = std::vector<std::pair<std::string, std::string>>;
  // Insertion order is kept, and "material" is a separate row from "Material", so a name that
  // differs only in case is not merged.
  EXPECT_EQ((Rows{{"Material", "Steel"},
                  {"Weight", ""},
                  {"material", "Zinc=Cast"},
                  {"", "nameless"}}),
            NamesAndValues(tree->GetRoot()));
  mass->SetLoaded(true);
  EXPECT_EQ("12 kg", NamesAndValues(tree->GetRoot())[1].second);

  std::vector<SmartPtr<kestk::Property>> properties;
  node->GetProperties(properties);
  // name starts non-empty, so the test can see GetName clear it and return false for the nameless
  // property.
  kcore::Symbol name("stale");
  EXPECT_FALSE(properties[3]->GetName(name));
  EXPECT_TRUE(name.empty());
  // GetProperties replaces what the vector held.
  node->GetProperties(properties);
  EXPECT_EQ(4u, properties.size());
}

TEST(MultiRootContainerTest, TheFirstStructureIsPrimaryUnlessOneIsSet) {
  SmartPtr<kestk::MultiRootContainer> container(
      new kestk::MultiRootContainer());
  SmartPtr<kestk::Structure> primary;
  EXPECT_FALSE(container->GetPrimaryStructure(primary));
  SmartPtr<kestk::Structure> a(new kestk::Structure());
  SmartPtr<kestk::Structure> b(new kestk::Structure());
  container->AddStructure(a);
  container->AddStructure(b);
  // Adding a structure that is already present is ignored, so the container still holds two. With
  // none set, the first added is primary.
  container->AddStructure(a);
  EXPECT_EQ(2u, container->GetStructures().size());
  ASSERT_TRUE(container->GetPrimaryStructure(primary));
  EXPECT_EQ(a.Get(), primary.Get());
  container->SetPrimaryStructure(b);
  container->GetPrimaryStructure(primary);
  EXPECT_EQ(b.Get(), primary.Get());
  // Removing the primary leaves no primary at all, even though a remains, and the getter clears
  // the caller's pointer.
  container->RemoveStructure(b);
  EXPECT_FALSE(container->GetPrimaryStructure(primary));
  EXPECT_TRUE(primary.IsNull());
}

// Records each visit and answers as told.
class RecordingVisitor : public kestk::PropertyGroupInfoVisitor {
 public:
  // stop_after is the visit count at which Visit starts returning false. With 2, the first visit
  // returns true (1 < 2) and the second false (2 < 2).
  explicit RecordingVisitor(int stop_after) : stop_after_(stop_after) {}
  bool Visit(bool loaded, const kcore::Symbol& name) override {
    visits.push_back(name.str() + (loaded ? "+" : "-"));
    return static_cast<int>(visits.size()) < stop_after_;
  }
  std::vector<std::string> visits;

 private:
  int stop_after_;
};

TEST(StructureTest, VisitsGroupsInOrderUntilTheVisitorStops) {
  SmartPtr<kestk::Structure> structure(new kestk::Structure());
  structure->AddPropertyGroup("General");
  structure->AddPropertyGroup("Mass")->SetLoaded(true);
  structure->AddPropertyGroup("Custom");
  // Adding an existing group name returns the group already there, and lookup is case-sensitive,
  // so "mass" finds nothing.
  EXPECT_EQ(structure->AddPropertyGroup("Mass").Get(),
            structure->FindPropertyGroup("Mass").Get());
  EXPECT_TRUE(structure->FindPropertyGroup("mass").IsNull());

  RecordingVisitor all(100);
  EXPECT_TRUE(structure->Visit(all));
  EXPECT_EQ((std::vector<std::string>{"General-", "Mass+", "Custom-"}),
            all.visits);
  RecordingVisitor two(2);
  // Structure::Visit stops at the visitor's first false and returns false; when every visit
  // returns true it returns true.
  EXPECT_FALSE(structure->Visit(two));
  EXPECT_EQ((std::vector<std::string>{"General-", "Mass+"}), two.visits);
}

class RecordingLoadEvent : public kestloader::PropertyLoaderEvent {
 public:
  int completions = 0;
  // status starts at kFailure, so a success check passes only if OnComplete really ran with
  // kSuccess.
  EventStatus status = kFailure;

 protected:
  void OnComplete(EventStatus s) override {
    ++completions;
    status = s;
  }
};

class PropertyLoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world_ = kestk::World::Create();
    structure_ = new kestk::Structure();
    general_ = structure_->AddPropertyGroup("General");
    tree_ = kestk::Tree::Create("Bracket");
    tree_->GetRoot()->GetComponentNode()->AddProperty("Material", "Steel",
                                                      general_);
    structure_->SetTree(tree_);
    // Loads requested by group name go through the world's primary structure, so the fixture makes
    // this structure primary.
    world_->GetMultiRootContainer()->SetPrimaryStructure(structure_);
  }
  void TearDown() override { world_->Shutdown(); }

  std::string Material() const {
    // Value of the first property, Material, which reads empty until General is loaded.
    return NamesAndValues(tree_->GetRoot())[0].second;
  }

  SmartPtr<kestk::World> world_;
  SmartPtr<kestk::Structure> structure_;
  SmartPtr<kestk::PropertyGroup> general_;
  SmartPtr<kestk::Tree> tree_;
};

TEST_F(PropertyLoadTest, LoadsAsynchronouslyThroughTheLoop) {
  SmartPtr<RecordingLoadEvent> event(new RecordingLoadEvent());
  // Only queues the load; the event is completed later by the world's loop, not inside this call.
  world_->LoadStructureProperties("General", event.Get());
  // Not yet: the load completes from the loop.
  EXPECT_EQ("", Material());
  EXPECT_EQ(0, event->completions);
  world_->DispatchPending();
  EXPECT_TRUE(general_->IsLoaded());
  EXPECT_EQ("Steel", Material());
  EXPECT_EQ(1, event->completions);
  EXPECT_EQ(kestk::BaseAsyncEvent::kSuccess, event->status);
  EXPECT_EQ("General", event->GetGroupName().str());

  // Loading a loaded group completes again, with success.
  SmartPtr<RecordingLoadEvent> again(new RecordingLoadEvent());
  // The group is already loaded, yet the event still needs a DispatchPending before it completes.
  world_->LoadStructureProperties("General", again.Get());
  world_->DispatchPending();
  EXPECT_EQ(kestk::BaseAsyncEvent::kSuccess, again->status);
}

TEST_F(PropertyLoadTest, UnknownGroupsAndMissingStructuresFail) {
  SmartPtr<RecordingLoadEvent> unknown(new RecordingLoadEvent());
  world_->LoadStructureProperties("Nope", unknown.Get());
  world_->DispatchPending();
  EXPECT_EQ(1, unknown->completions);
  EXPECT_EQ(kestk::BaseAsyncEvent::kFailure, unknown->status);
  EXPECT_NE(std::string::npos, unknown->GetErrorText().find("Nope"));

  // With the structure removed the world has no primary structure, so the load fails and General
  // stays unloaded.
  world_->GetMultiRootContainer()->RemoveStructure(structure_);
  SmartPtr<RecordingLoadEvent> orphan(new RecordingLoadEvent());
  world_->LoadStructureProperties("General", orphan.Get());
  world_->DispatchPending();
  EXPECT_EQ(kestk::BaseAsyncEvent::kFailure, orphan->status);
  EXPECT_FALSE(general_->IsLoaded());
}

TEST_F(PropertyLoadTest, ACancelledLoadNeverCompletesButTheGroupLoads) {
  SmartPtr<RecordingLoadEvent> event(new RecordingLoadEvent());
  world_->LoadStructureProperties("General", event.Get());
  // Cancel returns true while the load is pending. The group still loads on dispatch, but the
  // cancelled event gets no OnComplete.
  EXPECT_TRUE(event->Cancel());
  world_->DispatchPending();
  EXPECT_EQ(0, event->completions);
  EXPECT_TRUE(general_->IsLoaded());
}

// What a component does when it reads a definition: visit the primary
// structure's groups and load those not loaded, without an event.
class LoadEveryGroup : public kestk::PropertyGroupInfoVisitor {
 public:
  explicit LoadEveryGroup(kestk::World* world) : world_(world) {}
  bool Visit(bool loaded, const kcore::Symbol& name) override {
    // A null event queues the load with no one to notify; nothing loads until the loop runs.
    if (!loaded) world_->LoadStructureProperties(name, nullptr);
    return true;
  }

 private:
  kestk::World* world_;
};

TEST_F(PropertyLoadTest, AVisitorLoadsEveryGroupWithoutEvents) {
  // A second, unloaded group, so the visitor requests both General and Mass.
  SmartPtr<kestk::PropertyGroup> mass = structure_->AddPropertyGroup("Mass");
  SmartPtr<kestk::Structure> primary;
  ASSERT_TRUE(world_->GetMultiRootContainer()->GetPrimaryStructure(primary));
  LoadEveryGroup visitor(world_.Get());
  EXPECT_TRUE(primary->Visit(visitor));
  // The visitor only queued the loads; Mass is not loaded until the loop runs.
  EXPECT_FALSE(mass->IsLoaded());
  world_->DispatchPending();
  EXPECT_TRUE(general_->IsLoaded());
  EXPECT_TRUE(mass->IsLoaded());
}

}  // namespace
