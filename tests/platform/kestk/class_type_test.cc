/*
 * Checks kestk's class-type records: the numeric ids pinned for view and scene classes, and how a
 * ClassType built from a bare id compares with a class's static CLASS_TYPE. It also checks
 * derivation in both directions, and which scene classes each concrete scene object counts as
 * through IsATypeOf and IsATypeOfId. A last test covers the name, description and user-data slots
 * an object carries, and shows that user data is held by reference count and released with the
 * object.
 */
#include "kestk/class_type.h"

#include <string>

#include "gtest/gtest.h"
#include "kcore/smart_ptr.h"
#include "kestk/class_type_ids.h"
#include "kestk/document_scene.h"
#include "kestk/drawing_scene.h"
#include "kestk/ecad_scene.h"
#include "kestk/image_scene.h"
#include "kestk/object.h"
#include "kestk/scene.h"
#include "kestk/scene_2d.h"
#include "kestk/shape_scene.h"

namespace {

using kestk::ClassType;

// The expected values are written as literals rather than compared with other constants, so a
// change to any of these ids fails here. The two Ecad ids are read through their classes'
// CLASS_TYPE, not through class_type_ids.
TEST(ClassTypeTest, FixedIdsOfTheViewer) {
  EXPECT_EQ(19u, kestk::class_type_ids::kShapeView);
  EXPECT_EQ(32u, kestk::class_type_ids::kDrawingView);
  EXPECT_EQ(25u, kestk::class_type_ids::kDocumentView);
  EXPECT_EQ(29u, kestk::class_type_ids::kImageView);
  EXPECT_EQ(75u, kestk::EcadBoardScene::CLASS_TYPE.GetId());
  EXPECT_EQ(76u, kestk::EcadSchematicScene::CLASS_TYPE.GetId());
}

TEST(ClassTypeTest, AClassTypeMadeFromAnIdStandsForItsClass) {
  // A ClassType made from kShapeScene compares equal to ShapeScene's static CLASS_TYPE, so
  // equality does not depend on the parent chain that only the static one carries.
  EXPECT_EQ(kestk::ShapeScene::CLASS_TYPE,
            ClassType(kestk::class_type_ids::kShapeScene));
  EXPECT_NE(kestk::ShapeScene::CLASS_TYPE, kestk::Scene::CLASS_TYPE);
  // Derivation is checked on the static type, so a bare-id Scene still counts as an ancestor of
  // DrawingScene's CLASS_TYPE.
  EXPECT_TRUE(kestk::DrawingScene::CLASS_TYPE.IsDerivedFrom(
      ClassType(kestk::class_type_ids::kScene)));
  // An id alone knows no parents.
  EXPECT_FALSE(ClassType(kestk::class_type_ids::kDrawingScene)
                   .IsDerivedFrom(kestk::Scene::CLASS_TYPE));
  EXPECT_STREQ("kestk::DrawingScene",
               kestk::DrawingScene::CLASS_TYPE.GetName());
}

// Which scene classes each scene object counts as.
TEST(ObjectTest, TypeTestsFollowDerivation) {
  // One row per concrete scene: one flag for each class the scene should or should not count as,
  // and the id GetClassType must report.
  struct Case {
    const char* name;
    kcore::SmartPtr<kestk::Scene> scene;
    bool scene_2d, shape, drawing, compare_drawing, image, compare_image,
        document;
    unsigned id;
  };
  // Every scene here except ShapeScene counts as a Scene2D. A compare scene counts only as its
  // COMPARE_CLASS_TYPE, not as the plain DrawingScene or ImageScene type. The two Ecad scenes
  // match none of the listed subclasses besides Scene2D.
  const Case kCases[] = {
      {"shape", new kestk::ShapeScene(), false, true, false, false, false,
       false, false, 72},
      {"drawing", new kestk::DrawingScene(), true, false, true, false, false,
       false, false, 73},
      {"compare drawing", new kestk::CompareDrawingScene(), true, false, false,
       true, false, false, false, 74},
      {"image", new kestk::ImageScene(), true, false, false, false, true, false,
       false, 77},
      {"compare image", new kestk::CompareImageScene(), true, false, false,
       false, false, true, false, 78},
      {"document", new kestk::DocumentScene(), true, false, false, false, false,
       false, true, 79},
      {"board", new kestk::EcadBoardScene(), true, false, false, false, false,
       false, false, 75},
      {"schematic", new kestk::EcadSchematicScene(), true, false, false, false,
       false, false, false, 76},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const kestk::Scene& s = *c.scene;
    EXPECT_TRUE(s.IsATypeOf(kestk::Object::CLASS_TYPE));
    EXPECT_TRUE(s.IsATypeOf(kestk::Scene::CLASS_TYPE));
    EXPECT_EQ(c.scene_2d, s.IsATypeOf(kestk::Scene2D::CLASS_TYPE));
    EXPECT_EQ(c.shape, s.IsATypeOf(kestk::ShapeScene::CLASS_TYPE));
    EXPECT_EQ(c.drawing, s.IsATypeOf(kestk::DrawingScene::CLASS_TYPE));
    EXPECT_EQ(c.compare_drawing,
              s.IsATypeOf(kestk::DrawingScene::COMPARE_CLASS_TYPE));
    EXPECT_EQ(c.image, s.IsATypeOf(kestk::ImageScene::CLASS_TYPE));
    EXPECT_EQ(c.compare_image,
              s.IsATypeOf(kestk::ImageScene::COMPARE_CLASS_TYPE));
    EXPECT_EQ(c.document, s.IsATypeOf(kestk::DocumentScene::CLASS_TYPE));
    EXPECT_EQ(c.id, s.GetClassType().GetId());
    // The scene's own id must match both as a raw id and as a bare-id ClassType, while kShapeView,
    // a view id, never matches any of these scenes.
    EXPECT_TRUE(s.IsATypeOfId(c.id));
    EXPECT_TRUE(s.IsATypeOf(ClassType(c.id)));
    EXPECT_TRUE(s.IsATypeOfId(kestk::class_type_ids::kScene));
    EXPECT_FALSE(s.IsATypeOfId(kestk::class_type_ids::kShapeView));
    // The debug name must equal the class type's name, e.g. "kestk::DrawingScene" for the drawing
    // row.
    EXPECT_EQ(std::string(s.GetClassType().GetName()), s.GetDebugClassName());
  }
}

TEST(ObjectTest, HoldsNameDescriptionAndUserData) {
  class Data : public kcore::RefCounted {};
  kcore::SmartPtr<kestk::ShapeScene> scene(new kestk::ShapeScene());
  // A new scene starts with an empty name and null user data.
  EXPECT_TRUE(scene->GetName().empty());
  EXPECT_TRUE(scene->GetUserData().IsNull());
  kcore::SmartPtr<Data> data(new Data());
  scene->SetName("bracket");
  scene->SetDescription("the bracket model");
  scene->SetUserData(data);
  EXPECT_EQ("bracket", scene->GetName().str());
  EXPECT_EQ("the bracket model", scene->GetDescription().str());
  EXPECT_EQ(data.Get(), scene->GetUserData().Get());
  // Two references: the test's own pointer and the one the scene took in SetUserData. Releasing
  // the scene drops the count back to 1.
  EXPECT_EQ(2, data->GetRefCount());
  scene = nullptr;
  EXPECT_EQ(1, data->GetRefCount());
}

}  // namespace
