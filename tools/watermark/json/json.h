#ifndef TOOLS_WATERMARK_JSON_JSON_H_
#define TOOLS_WATERMARK_JSON_JSON_H_

#include <string>
#include <utility>
#include <vector>

namespace wmtool {

// A JSON value built in memory and written out: null, a boolean, a number,
// a string, an array or an object whose members keep the order in which
// they were set.
class Json {
 public:
  // null.
  Json() = default;
  Json(bool value);                // NOLINT: implicit like the literals
  Json(double value);              // NOLINT
  Json(int value);                 // NOLINT
  Json(unsigned value);            // NOLINT
  Json(const std::string& value);  // NOLINT
  Json(const char* value);         // NOLINT

  static Json Object();
  static Json Array();

  // Appends the member `key` to an object (a key set twice appears twice).
  // Returns *this.
  Json& Set(const std::string& key, Json value);
  // Appends `value` to an array. Returns *this.
  Json& Add(Json value);

  // The value as JSON text, indented by two blanks per level; arrays of
  // numbers, strings, booleans and nulls stand on one line. Numbers are
  // written in the shortest form that reads back as the same double
  // (integers without a fraction); a number that is not finite is written
  // as null. Strings are written as UTF-8, with bytes that are not UTF-8
  // replaced by U+FFFD. Ends without a line break.
  std::string Dump() const;

  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };

  // What the value holds; each accessor gives its kind's part (false, 0,
  // empty for a value of another kind).
  Kind kind() const { return kind_; }
  bool boolean() const { return bool_; }
  double number() const { return number_; }
  const std::string& text() const { return string_; }
  const std::vector<Json>& items() const { return items_; }
  const std::vector<std::pair<std::string, Json>>& members() const {
    return members_;
  }

 private:
  bool IsScalar() const {
    return kind_ != Kind::kArray && kind_ != Kind::kObject;
  }
  void Write(std::string& out, int indent) const;

  Kind kind_ = Kind::kNull;
  bool bool_ = false;
  double number_ = 0;
  std::string string_;
  std::vector<std::pair<std::string, Json>> members_;  // object
  std::vector<Json> items_;                            // array
};

// `value` in the shortest decimal form that reads back as the same double.
std::string FormatNumber(double value);

// `text` as a JSON string literal, quotes included.
std::string QuoteJson(const std::string& text);

}  // namespace wmtool

#endif  // TOOLS_WATERMARK_JSON_JSON_H_
