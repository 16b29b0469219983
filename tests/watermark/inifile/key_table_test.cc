#include "watermark/inifile/key_table.h"

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gtest/gtest.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

Pairs InOrder(const watermark::KeyTable& table) {
  Pairs out;
  table.ForEachInOrder([&](std::string_view key, std::string_view value) {
    out.emplace_back(key, value);
  });
  return out;
}

// The value under `key`, checked to be followed by a NUL as the typed
// getters need; "<missing>" when there is none.
std::string ValueOf(const watermark::KeyTable& table, std::string_view key) {
  const auto v = table.Find(key);
  if (!v) return "<missing>";
  EXPECT_EQ('\0', v->data()[v->size()]) << key;
  return std::string(*v);
}

TEST(KeyTableAssign, LaterDuplicatesWinAndKeysListInByteOrder) {
  using namespace std::string_literals;
  watermark::KeyTable::Batch batch;
  const Pairs lines = {{"top", "1"},        {"image2", "b"}, {"\xC3\xA9", "e"},
                       {"image10", "a"},    {"top", "2"},    {"", "empty key"},
                       {"n\0ul"s, "x\0y"s}, {"Top", "3"},    {"top", "4"}};
  for (const auto& [key, value] : lines) batch.Add(key, value);
  watermark::KeyTable table;
  table.Assign(batch);

  const Pairs want = {{"", "empty key"}, {"Top", "3"},        {"image10", "a"},
                      {"image2", "b"},   {"n\0ul"s, "x\0y"s}, {"top", "4"},
                      {"\xC3\xA9", "e"}};
  EXPECT_EQ(want, InOrder(table));
  for (const auto& [key, value] : want) EXPECT_EQ(value, ValueOf(table, key));
  EXPECT_EQ("<missing>", ValueOf(table, "n"));  // a key is all its bytes
  EXPECT_EQ("<missing>", ValueOf(table, "to"));

  // Assigning again replaces everything; the batch is reusable.
  batch.Clear();
  batch.Add("only", "one");
  table.Assign(batch);
  EXPECT_EQ((Pairs{{"only", "one"}}), InOrder(table));
}

TEST(KeyTableSet, AgreesWithAMapThroughGrowthReplacementAndCompaction) {
  // Keys in random order, values replaced by shorter and longer ones many
  // times over: the table must always hold what a std::map holds.
  std::mt19937 random(7);
  watermark::KeyTable table;
  std::map<std::string, std::string> want;
  for (int i = 0; i < 20000; ++i) {
    const std::string key = "key" + std::to_string(random() % 3000);
    const std::string value(random() % 40, static_cast<char>('a' + i % 26));
    table.Set(key, value);
    want[key] = value;
  }
  ASSERT_EQ(want.size(), table.size());
  EXPECT_EQ(Pairs(want.begin(), want.end()), InOrder(table));
  for (const auto& [key, value] : want) {
    SCOPED_TRACE(key);
    EXPECT_EQ(value, ValueOf(table, key));
  }
  EXPECT_EQ("<missing>", ValueOf(table, "key3000"));

  // A copy is independent of its source.
  watermark::KeyTable copy = table;
  copy.Set("key1", "changed");
  EXPECT_EQ(want["key1"], ValueOf(table, "key1"));
  table.Clear();
  EXPECT_EQ(0u, table.size());
  EXPECT_EQ("<missing>", ValueOf(table, "key1"));
  EXPECT_EQ("changed", ValueOf(copy, "key1"));
}

}  // namespace
