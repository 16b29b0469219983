/*
 * Tests how the image primitive reads its numbered keys from the [image] section, including the
 * version 1 frame key. It also tests writing a full key set under a new index and section, and how
 * assignment, reset and copy treat the loaded bitmap. ReadImage reads index 1 with a chosen file
 * version, 2 unless a test asks for 1, and expects Read to succeed.
 */
#include "watermark/data/wm_data_image_primitive.h"

#include <string>

#include "gtest/gtest.h"
#include "kestk/image.h"
#include "support/ini_text.h"
#include "watermark/data/wm_data_global.h"
#include "watermark/inifile/ini_file.h"

namespace {

using testsupport::IniFromText;
using watermark::WMData;
using watermark::WMDataImagePrimitive;

// The global version is the only global setting changed, since it decides whether the legacy frame
// key is read.
WMDataImagePrimitive ReadImage(const std::string& body, int version = 2) {
  watermark::IniFile ini = IniFromText("[image]\n" + body);
  watermark::WMDataGlobal global;
  global.version = version;
  WMDataImagePrimitive image;
  EXPECT_TRUE(image.Read(ini, WMData::eViewImage, global, 1));
  return image;
}

TEST(WMDataImagePrimitiveRead, KeysAndDefaults) {
  // Only the image name is given, so every other getter shows its default: pixel units, a top-left
  // base, zero offset and delta, both delta flags off, isotropic, and copy merge.
  const WMDataImagePrimitive d = ReadImage("image1=logo.png\n");
  EXPECT_EQ("logo.png", d.GetImage());
  EXPECT_EQ(WMDataImagePrimitive::eUnitDpiPixel, d.GetUnitType());
  EXPECT_EQ(WMDataImagePrimitive::eXBaseLeft, d.GetXBaseType());
  EXPECT_EQ(WMDataImagePrimitive::eYBaseTop, d.GetYBaseType());
  EXPECT_EQ(kgeom::DPoint2D(0, 0), d.GetBaseOffset());
  EXPECT_EQ(kgeom::DVec2(0, 0), d.GetDeltaSize());
  EXPECT_FALSE(d.GetUseDeltaX() || d.GetUseDeltaY());
  EXPECT_TRUE(d.IsIsotropic());
  EXPECT_EQ(WMDataImagePrimitive::eMergeCopy, d.GetMergeMode());

  const WMDataImagePrimitive all = ReadImage(
      "image1=a.png\nimageunittype1=percent\nimagexbasetype1="
      "center\nimageybasetype1=bottom\n"
      "imagebasexy1=3,4\nusedeltax1=true\nusedeltay1=true\ndeltaxy1=50, 60\n"
      "isotropic1=false\nmerge1=xor\n");
  EXPECT_EQ(WMDataImagePrimitive::eUnitPercent, all.GetUnitType());
  EXPECT_EQ(WMDataImagePrimitive::eXBaseCenter, all.GetXBaseType());
  EXPECT_EQ(WMDataImagePrimitive::eYBaseBottom, all.GetYBaseType());
  EXPECT_EQ(kgeom::DPoint2D(3, 4), all.GetBaseOffset());
  EXPECT_EQ(kgeom::DVec2(50, 60), all.GetDeltaSize());
  EXPECT_TRUE(all.GetUseDeltaX() && all.GetUseDeltaY());
  EXPECT_FALSE(all.IsIsotropic());
  EXPECT_EQ(WMDataImagePrimitive::eMergeXor, all.GetMergeMode());

  // Enum values are matched by case: "Percent" is not "percent", so the default unit stays.
  EXPECT_EQ(WMDataImagePrimitive::eUnitDpiPixel,
            ReadImage("image1=a\nimageunittype1=Percent\n").GetUnitType());
}

TEST(WMDataImagePrimitiveRead, LegacyFrameInVersion1) {
  struct Case {
    const char* name;
    std::string frame;
    int version;
    WMDataImagePrimitive::EUnitType unit;
    WMDataImagePrimitive::EXBaseType x;
    WMDataImagePrimitive::EYBaseType y;
    kgeom::DPoint2D offset;
    kgeom::DVec2 delta;
    bool use_delta;
    bool isotropic;
  };
  // The modern keys give offset 7,8, delta 9,9 and isotropic false, so each case shows which of
  // them the frame overrides.
  const std::string modern =
      "image1=a\nimagebasexy1=7,8\ndeltaxy1=9,9\nisotropic1=false\n";
  // "FULL" sets percent units, centred bases and a 100 x 100 delta with both flags, and keeps the
  // 7,8 offset; "center" only centres the bases and sets isotropic. A box "10,10,110,60" gives
  // offset (10, 10) and delta (110 - 10, 60 - 10) = (100, 50) with isotropic false. "big" reads as
  // the box 0,0,0,0.
  const Case kCases[] = {
      {"FULL",
       "FULL",
       1,
       WMDataImagePrimitive::eUnitPercent,
       WMDataImagePrimitive::eXBaseCenter,
       WMDataImagePrimitive::eYBaseCenter,
       {7, 8},
       {100, 100},
       true,
       true},
      {"center",
       "center",
       1,
       WMDataImagePrimitive::eUnitDpiPixel,
       WMDataImagePrimitive::eXBaseCenter,
       WMDataImagePrimitive::eYBaseCenter,
       {7, 8},
       {9, 9},
       false,
       true},
      {"box",
       "10,10,110,60",
       1,
       WMDataImagePrimitive::eUnitDpiPixel,
       WMDataImagePrimitive::eXBaseLeft,
       WMDataImagePrimitive::eYBaseTop,
       {10, 10},
       {100, 50},
       true,
       false},
      {"malformed box is 0,0,0,0",
       "big",
       1,
       WMDataImagePrimitive::eUnitDpiPixel,
       WMDataImagePrimitive::eXBaseLeft,
       WMDataImagePrimitive::eYBaseTop,
       {0, 0},
       {0, 0},
       true,
       false},
      {"version 2 ignores it",
       "FULL",
       2,
       WMDataImagePrimitive::eUnitDpiPixel,
       WMDataImagePrimitive::eXBaseLeft,
       WMDataImagePrimitive::eYBaseTop,
       {7, 8},
       {9, 9},
       false,
       false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const WMDataImagePrimitive d =
        ReadImage(modern + "frame1=" + c.frame + "\n", c.version);
    EXPECT_EQ(c.unit, d.GetUnitType());
    EXPECT_EQ(c.x, d.GetXBaseType());
    EXPECT_EQ(c.y, d.GetYBaseType());
    EXPECT_EQ(c.offset, d.GetBaseOffset());
    EXPECT_EQ(c.delta, d.GetDeltaSize());
    EXPECT_EQ(c.use_delta, d.GetUseDeltaX());
    EXPECT_EQ(c.use_delta, d.GetUseDeltaY());
    EXPECT_EQ(c.isotropic, d.IsIsotropic());
  }
}

TEST(WMDataImagePrimitiveWrite, KeysButNeverTheLegacyFrame) {
  // Read as version 1, so "full" in lower case still acts as FULL; the frame key itself is not
  // written back.
  WMDataImagePrimitive d =
      ReadImage("image1=a.png\nframe1=full\nmerge1=xor\n", 1);
  watermark::IniFile out;
  watermark::WMDataGlobal global;
  ASSERT_TRUE(d.Write(out, WMData::eViewDrawing, global, 2, nullptr));
  // Keys come out in sorted order under the new index 2 and the [drawing] section, with pairs
  // joined by ", "; the frame shows up only as the modern keys it set.
  EXPECT_EQ(
      "[drawing]\ndeltaxy2=100, 100\nimage2=a.png\nimagebasexy2=0, 0\n"
      "imageunittype2=percent\nimagexbasetype2=center\nimageybasetype2=center\n"
      "isotropic2=true\nmerge2=xor\nusedeltax2=true\nusedeltay2=true\n",
      testsupport::WriteToText(out));
}

TEST(WMDataImagePrimitiveBitmap, AssignmentKeepsTheBitmapOfAnEqualReference) {
  // SetImage with a name starts loading, and OnImageLoaded ends it.
  WMDataImagePrimitive loaded;
  loaded.SetImage("logo.png");
  EXPECT_TRUE(loaded.IsLoading());
  loaded.OnImageLoaded(kcore::SmartPtr<kestk::Image>(new kestk::Image()));
  EXPECT_FALSE(loaded.IsLoading());

  WMDataImagePrimitive same;
  same.SetImage("logo.png");
  // Assigning a primitive with the same image name keeps the loaded bitmap, while assigning one
  // with a different name below restarts loading and takes that name.
  loaded = same;
  EXPECT_FALSE(loaded.IsLoading());

  WMDataImagePrimitive other;
  other.SetImage("other.png");
  loaded = other;
  EXPECT_TRUE(loaded.IsLoading());
  EXPECT_EQ("other.png", loaded.GetImage());

  loaded.OnImageLoaded(kcore::SmartPtr<kestk::Image>(new kestk::Image()));
  // ResetBitmapData drops the bitmap and returns to loading; Reset does the same and also clears
  // the image name.
  loaded.ResetBitmapData();
  EXPECT_TRUE(loaded.IsLoading());
  loaded.OnImageLoaded(kcore::SmartPtr<kestk::Image>(new kestk::Image()));
  loaded.Reset();
  EXPECT_TRUE(loaded.IsLoading());
  EXPECT_EQ("", loaded.GetImage());

  // A primitive made by Copy belongs to no page and is still loading, since its source never had a
  // bitmap delivered.
  std::unique_ptr<watermark::WMDataPrimitive> copy(same.Copy());
  EXPECT_TRUE(copy->IsLoading());
  EXPECT_EQ(nullptr, copy->GetPage());
}

}  // namespace
