#include "watermark/inifile/key_table.h"

#include <map>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "watermark/inifile/keyed_hash.h"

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

TEST(KeyTableSet, LaterValuesWinAndKeysListInByteOrder) {
  using namespace std::string_literals;
  const Pairs sets = {{"top", "1"},        {"image2", "b"}, {"\xC3\xA9", "e"},
                      {"image10", "a"},    {"top", "2"},    {"", "empty key"},
                      {"n\0ul"s, "x\0y"s}, {"Top", "3"},    {"top", "4"}};
  const Pairs want = {{"", "empty key"}, {"Top", "3"},        {"image10", "a"},
                      {"image2", "b"},   {"n\0ul"s, "x\0y"s}, {"top", "4"},
                      {"\xC3\xA9", "e"}};
  // The same keys in a small table (scanned) and among enough others to
  // need the hash index.
  for (const int others : {0, 100}) {
    SCOPED_TRACE(others);
    watermark::KeyTable table;
    std::map<std::string, std::string> all(want.begin(), want.end());
    for (int i = 0; i < others; ++i) {
      table.Set("other" + std::to_string(i), "");
      all["other" + std::to_string(i)] = "";
    }
    for (const auto& [key, value] : sets) table.Set(key, value);
    for (const auto& [key, value] : want) EXPECT_EQ(value, ValueOf(table, key));
    EXPECT_EQ("<missing>", ValueOf(table, "n"));  // a key is all its bytes
    EXPECT_EQ("<missing>", ValueOf(table, "to"));
    EXPECT_EQ(Pairs(all.begin(), all.end()), InOrder(table));
  }
}

TEST(KeyTableSet, AgreesWithAMapThroughGrowthReplacementAndCompaction) {
  // Keys in random order, values replaced by shorter and longer ones many
  // times over, set one by one and in batches (into the empty table and
  // into a full one): the table must always hold what a std::map holds.
  std::mt19937 random(7);
  watermark::KeyTable table;
  std::map<std::string, std::string> want;
  watermark::KeyTable::Batch batch;
  for (int i = 0; i < 30000; ++i) {
    const std::string key = "key" + std::to_string(random() % 3000);
    const std::string value(random() % 40, static_cast<char>('a' + i % 26));
    want[key] = value;
    if (i < 10000 || i >= 20000) {
      batch.Add(key, value);
    } else {
      table.Set(key, value);
    }
    if (i == 9999 || i == 29999) {
      table.SetAll(batch);
      batch.Clear();
    }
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

TEST(KeyTableSet, ReplacedValuesDoNotAccumulate) {
  // A million replacements of one value leave a buffer of a few kB.
  watermark::KeyTable table;
  for (int i = 0; i < 1000000; ++i)
    table.Set("k", std::string(static_cast<size_t>(i % 50), 'x'));
  EXPECT_EQ(std::string(999999 % 50, 'x'), ValueOf(table, "k"));
  EXPECT_LT(table.ByteSize(), 10000u);
}

// Every byte of a name counts in its hash, at every length (short names are
// read in overlapping words): changing any one byte changes the hash, and
// names that differ only in length hash apart.
TEST(KeyedHash, EveryByteAndTheLengthCount) {
  for (size_t size = 0; size <= 40; ++size) {
    const std::string name(size, 'k');
    const uint64_t hash = watermark::KeyedHash(name);
    EXPECT_EQ(hash, watermark::KeyedHash(std::string(size, 'k')));
    EXPECT_NE(hash, watermark::KeyedHash(name + '\0')) << size;
    for (size_t at = 0; at < size; ++at) {
      std::string changed = name;
      changed[at] = 'j';
      EXPECT_NE(hash, watermark::KeyedHash(changed))
          << "size " << size << ", byte " << at;
    }
  }
}

}  // namespace
