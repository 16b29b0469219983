#ifndef KESTK_CLASS_TYPE_IDS_H_
#define KESTK_CLASS_TYPE_IDS_H_

namespace kestk {

// The class type ids of the viewer's classes (ClassType::GetId). Views and
// the two electronic-design scene classes have the ids that components
// test for; the others are the platform's own and only need to be unique.
namespace class_type_ids {

inline constexpr unsigned kObject = 1;

// Views.
inline constexpr unsigned kView = 18;
inline constexpr unsigned kShapeView = 19;
inline constexpr unsigned kDocumentView = 25;
inline constexpr unsigned kImageView = 29;
inline constexpr unsigned kDrawingView = 32;

// Markups.
inline constexpr unsigned kMarkup = 50;

// Scenes.
inline constexpr unsigned kScene = 70;
inline constexpr unsigned kScene2D = 71;
inline constexpr unsigned kShapeScene = 72;
inline constexpr unsigned kDrawingScene = 73;
inline constexpr unsigned kCompareDrawingScene = 74;
inline constexpr unsigned kEcadBoardScene = 75;
inline constexpr unsigned kEcadSchematicScene = 76;
inline constexpr unsigned kImageScene = 77;
inline constexpr unsigned kCompareImageScene = 78;
inline constexpr unsigned kDocumentScene = 79;
inline constexpr unsigned kViewableSource = 80;

// The model document.
inline constexpr unsigned kInstance = 90;
inline constexpr unsigned kTree = 91;
inline constexpr unsigned kComponentNode = 92;
inline constexpr unsigned kStructure = 93;
inline constexpr unsigned kMultiRootContainer = 94;

}  // namespace class_type_ids
}  // namespace kestk

#endif  // KESTK_CLASS_TYPE_IDS_H_
