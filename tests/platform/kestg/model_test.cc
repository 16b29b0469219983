/*
 * Checks the kestmu model tree, visitors and TextAttr. A ModelContainer keeps its models in a list
 * that is walked from GetFirstModel through each model's GetNextModel. The container holds one
 * reference to each model and refuses a model that is already placed or that would form a cycle.
 * Visitors reach a model through the visit of its kind; a container's VisitModels covers only its
 * direct models, and its own AcceptVisitor does not descend. Model setters and TextAttr defaults
 * and style bits are checked to read back what was set.
 */
#include <string>
#include <vector>

#include "attrs/text_attr.h"
#include "gtest/gtest.h"
#include "kcore/smart_ptr.h"
#include "kestmu/model_container.h"
#include "kestmu/model_image.h"
#include "kestmu/model_text2d.h"
#include "kestmu/visitor.h"

namespace {

// A text model that counts its destruction.
class CountedText : public kestmu::ModelText2D {
 public:
  // Keeps the caller's counter by pointer, so the counter must outlive the model; each destruction
  // adds one to it.
  explicit CountedText(int* destroyed) : destroyed_(destroyed) {}
  ~CountedText() override { ++*destroyed_; }

 private:
  int* destroyed_;
};

// Collects a container's models in list order by following each model's next link until null; an
// empty container gives an empty vector.
std::vector<kestmu::ModelBase*> Models(const kestmu::ModelContainer& c) {
  std::vector<kestmu::ModelBase*> out;
  for (kestmu::ModelBase* m = c.GetFirstModel(); m != nullptr;
       m = m->GetNextModel()) {
    out.push_back(m);
  }
  return out;
}

TEST(ModelContainerTest, AddTailKeepsOrderAndAReference) {
  kcore::SmartPtr<kestmu::ModelContainer> c(new kestmu::ModelContainer());
  EXPECT_EQ(nullptr, c->GetFirstModel());
  auto* a = new kestmu::ModelText2D();
  auto* b = new kestmu::ModelImage();
  auto* d = new kestmu::ModelText2D();
  ASSERT_TRUE(c->AddTail(a));
  ASSERT_TRUE(c->AddTail(b));
  ASSERT_TRUE(c->AddTail(d));
  EXPECT_EQ((std::vector<kestmu::ModelBase*>{a, b, d}), Models(*c));
  EXPECT_EQ(d, c->GetLastModel());
  EXPECT_EQ(3u, c->GetNumModels());
  // The raw pointers from new are owned by the container alone, with one reference each, so they
  // die with it or when removed.
  EXPECT_EQ(1, a->GetRefCount());
  EXPECT_EQ(c.Get(), b->GetContainer());
  EXPECT_EQ(nullptr, d->GetNextModel());
}

TEST(ModelContainerTest, RemoveUnlinksAndReleases) {
  int destroyed = 0;
  kcore::SmartPtr<kestmu::ModelContainer> c(new kestmu::ModelContainer());
  auto* first = new CountedText(&destroyed);
  auto* middle = new CountedText(&destroyed);
  auto* last = new CountedText(&destroyed);
  c->AddTail(first);
  c->AddTail(middle);
  c->AddTail(last);
  // A second reference, so that removing last unlinks it without destroying it.
  kcore::SmartPtr<kestmu::ModelBase> kept(last);  // outlives its removal

  EXPECT_TRUE(c->Remove(middle));
  // middle had only the container's reference, so removing it destroys it at once.
  EXPECT_EQ(1, destroyed);
  EXPECT_EQ((std::vector<kestmu::ModelBase*>{first, last}), Models(*c));
  EXPECT_TRUE(c->Remove(last));
  // Still one, because kept holds last.
  EXPECT_EQ(1, destroyed);
  EXPECT_EQ(first, c->GetLastModel());
  EXPECT_EQ(nullptr, last->GetContainer());
  EXPECT_FALSE(c->Remove(last));  // no longer in it
  EXPECT_FALSE(c->Remove(nullptr));
  EXPECT_TRUE(c->Remove(first));
  EXPECT_EQ(nullptr, c->GetFirstModel());
  EXPECT_EQ(nullptr, c->GetLastModel());
  EXPECT_EQ(0u, c->GetNumModels());
  EXPECT_EQ(2, destroyed);
  // A removed model may join a container again.
  EXPECT_TRUE(c->AddTail(last));
  // After this the container holds the only reference to last, so releasing the container brings
  // the count to 3.
  kept = nullptr;
  c = nullptr;  // the container releases what it still holds
  EXPECT_EQ(3, destroyed);
}

TEST(ModelContainerTest, RefusesModelsThatWouldBeSharedOrCyclic) {
  kcore::SmartPtr<kestmu::ModelContainer> outer(new kestmu::ModelContainer());
  kcore::SmartPtr<kestmu::ModelContainer> inner(new kestmu::ModelContainer());
  kcore::SmartPtr<kestmu::ModelContainer> other(new kestmu::ModelContainer());
  kcore::SmartPtr<kestmu::ModelText2D> text(new kestmu::ModelText2D());
  ASSERT_TRUE(outer->AddTail(inner.Get()));
  ASSERT_TRUE(inner->AddTail(text.Get()));
  EXPECT_FALSE(inner->AddTail(text.Get()));   // already in it
  EXPECT_FALSE(other->AddTail(text.Get()));   // in another container
  EXPECT_FALSE(outer->AddTail(outer.Get()));  // itself
  // inner sits inside outer, so putting outer inside inner would make a cycle.
  EXPECT_FALSE(inner->AddTail(outer.Get()));  // holds the container
  EXPECT_FALSE(outer->AddTail(nullptr));
  EXPECT_FALSE(other->Remove(text.Get()));  // another container's model
  EXPECT_EQ(1u, inner->GetNumModels());
  EXPECT_EQ(0u, other->GetNumModels());
  EXPECT_FALSE(outer->Remove(text.Get()));  // nested models are not searched
}

class KindRecorder : public kestmu::Visitor {
 public:
  void VisitModelContainer(kestmu::ModelContainer&) override { kinds += "C"; }
  void VisitModelImage(kestmu::ModelImage&) override { kinds += "I"; }
  void VisitModelText2D(kestmu::ModelText2D&) override { kinds += "T"; }
  std::string kinds;
};

// Overrides one visit only: the others do nothing.
class TextFinder : public kestmu::Visitor {
 public:
  void VisitModelText2D(kestmu::ModelText2D&) override { found = true; }
  bool found = false;
};

TEST(VisitorTest, EachModelCallsTheVisitOfItsKind) {
  kcore::SmartPtr<kestmu::ModelContainer> c(new kestmu::ModelContainer());
  c->AddTail(new kestmu::ModelText2D());
  c->AddTail(new kestmu::ModelImage());
  // The nested container is empty, so its visit records C and nothing more.
  c->AddTail(new kestmu::ModelContainer());
  c->AddTail(new kestmu::ModelText2D());
  KindRecorder all;
  c->VisitModels(all);
  // One letter per direct model, in list order: text, image, container, text.
  EXPECT_EQ("TICT", all.kinds);
  KindRecorder self;
  c->AcceptVisitor(self);
  EXPECT_EQ("C", self.kinds);  // a container's own visit does not descend

  struct Case {
    kestmu::ModelBase* model;
    bool is_text;
  };
  // Models on the stack, outside any container; each is sent to a fresh finder so that one case's
  // result cannot carry into the next.
  kestmu::ModelText2D text;
  kestmu::ModelImage image;
  kestmu::ModelContainer container;
  const Case kCases[] = {{&text, true}, {&image, false}, {&container, false}};
  for (const Case& k : kCases) {
    TextFinder finder;
    k.model->AcceptVisitor(finder);
    EXPECT_EQ(k.is_text, finder.found);
  }
}

TEST(ModelTest, KeepTheValuesAMarkupSetsAtCreation) {
  kestmu::ModelImage image;
  // Raw numbers as a markup passes them: 2 must read back as kSpaceDevicePixelsUp, and zero or
  // nonzero flags as false or true.
  image.SetCoordinateSpace(2);
  image.SetHidden(0);
  image.SetLayer(0);
  image.SetUserData(0);
  image.SetSmooth(1);
  image.SetModulateColor(0xFFFFFFFFu);
  image.SetFrameIndex(0);
  EXPECT_EQ(kestmu::kSpaceDevicePixelsUp, image.GetCoordinateSpace());
  EXPECT_FALSE(image.IsHidden());
  EXPECT_TRUE(image.IsSmooth());
  EXPECT_EQ(0xFFFFFFFFu, image.GetModulateColor());

  kestmu::ModelText2D text;
  // A cast integer is accepted, and 2 reads back as kColumnAlignCenter.
  text.SetColumnAlignment(static_cast<attrs::ColumnAlignment>(2));
  text.GetLocation().SetPos(kgeom::DPoint3D(10.0, 20.0, 0.0));
  EXPECT_EQ(attrs::kColumnAlignCenter, text.GetColumnAlignment());
  EXPECT_EQ(kgeom::DPoint3D(10.0, 20.0, 0.0), text.GetLocation().GetPos());
}

}  // namespace

namespace {

TEST(TextAttrTest, DefaultsAndStyleBits) {
  kcore::SmartPtr<attrs::TextAttr> attr(new attrs::TextAttr());
  EXPECT_EQ(kcore::Symbol::EMPTY, attr->GetFontName());
  EXPECT_EQ(12.0f, attr->GetSizeInPoints());
  EXPECT_EQ(kgeom::Color(0, 0, 0, 1), attr->GetColor());
  EXPECT_EQ(0u, attr->GetFillMode());
  EXPECT_FALSE(attr->IsHollow());
  // With no style set, all style bits are zero.
  EXPECT_EQ(0, attr->GetStyleBits());
  EXPECT_EQ(0.0f, attr->GetAngle());

  struct Case {
    bool bold, italic, underline, strikeout;
    uint8_t bits;
  };
  // Bold, italic, underline and strikeout are the bits 1, 2, 4 and 8, so all four together give
  // 15.
  const Case kCases[] = {{true, false, false, false, 1},
                         {false, true, false, false, 2},
                         {false, false, true, false, 4},
                         {false, false, false, true, 8},
                         {true, true, true, true, 15}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(static_cast<int>(c.bits));
    // A fresh attribute for each case, released by hold at the end of each pass, so bits never
    // carry over from one case to the next.
    attrs::TextAttr* a = new attrs::TextAttr();
    kcore::SmartPtr<attrs::TextAttr> hold(a);
    a->SetBold(c.bold);
    a->SetItalic(c.italic);
    a->SetUnderline(c.underline);
    a->SetStrikeout(c.strikeout);
    EXPECT_EQ(c.bits, a->GetStyleBits());
  }
  attr->SetFillMode(attrs::kTextFillHollow);
  EXPECT_TRUE(attr->IsHollow());
  // Only kTextFillHollow counts as hollow; another mode value such as 7 does not.
  attr->SetFillMode(7);
  EXPECT_FALSE(attr->IsHollow());
}

}  // namespace
