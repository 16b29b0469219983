/*
 * Turns a stamping request's query arguments, or a JSON object of the same variables, into stamp
 * options. It uses the command line's option table, so the service and the command accept the same
 * text. ReaderArgumentsOfJson flattens JSON into (name, value) pairs shaped like query arguments.
 * ReaderVariablesOf picks the allowed pairs from the query and trial-applies them to a throwaway
 * Options. ApplyReaderVariables sets them on real Options.
 */
#include "tools/watermark/serve_stamp/reader_variables.h"

#include "tools/watermark/cli/option_table.h"
#include "tools/watermark/json/json_reader.h"

namespace wmtool {
namespace {

// The options a request may give, by the name of its query argument.
constexpr const char* kReaderOptions[] = {
    "user", "time", "file", "property", "pages", "keep-signatures",
};

bool IsReaderOption(const std::string& name) {
  for (const char* option : kReaderOptions) {
    if (name == option) return true;
  }
  return false;
}

}  // namespace

bool ApplyReaderVariables(const ReaderVariables& variables, Options* options,
                          std::string* error) {
  for (const auto& variable : variables) {
    // Both checks must pass: a stamp option that is not on the reader list is refused even though
    // FindOption knows it.
    const OptionInfo* info = FindOption(variable.first, Command::kStamp);
    if (info == nullptr || !IsReaderOption(variable.first)) {
      *error = "'" + variable.first + "' is not a reader variable";
      return false;
    }
    // Variables are applied in order, so a failure leaves the earlier ones set in `options`.
    if (!info->apply(variable.second, options, error)) return false;
  }
  return true;
}

bool ReaderArgumentsOfJson(
    const std::string& json,
    std::vector<std::pair<std::string, std::string>>* arguments,
    std::string* error) {
  Json object;
  if (!ReadJson(json, &object, error)) {
    *error = "the variables are not JSON: " + *error;
    return false;
  }
  if (object.kind() != Json::Kind::kObject) {
    *error = "the variables are not a JSON object";
    return false;
  }
  // Pairs are gathered here and appended only after every member checks out, so a failure leaves
  // `arguments` untouched.
  std::vector<std::pair<std::string, std::string>> read;
  for (const auto& member : object.members()) {
    const std::string& name = member.first;
    const Json& value = member.second;
    const std::string wrong = "the variable '" + name + "' is ";
    if (name == "keep-signatures") {
      if (value.kind() != Json::Kind::kBool) {
        *error = wrong + "not true or false";
        return false;
      }
      // A JSON boolean becomes "true" or "false", the text ReaderVariablesOf reads for
      // keep-signatures.
      read.emplace_back(name, value.boolean() ? "true" : "false");
    } else if (name == "property") {
      if (value.kind() == Json::Kind::kObject) {
        for (const auto& property : value.members()) {
          if (property.second.kind() != Json::Kind::kString) {
            *error = wrong + "not an object of strings";
            return false;
          }
          // Each property becomes its own pair, like a repeated query argument. {"dept": "x"}
          // gives ("property", "dept=x"), the same as the array item "dept=x".
          read.emplace_back(name,
                            property.first + "=" + property.second.text());
        }
      } else if (value.kind() == Json::Kind::kArray) {
        for (const Json& item : value.items()) {
          if (item.kind() != Json::Kind::kString) {
            *error = wrong + "not an array of strings";
            return false;
          }
          read.emplace_back(name, item.text());
        }
      } else {
        *error = wrong + "neither an object nor an array";
        return false;
      }
    } else if (IsReaderOption(name)) {
      // The other reader options take strings only: "pages": 3 is refused, "pages": "3" is not.
      if (value.kind() != Json::Kind::kString) {
        *error = wrong + "not a string";
        return false;
      }
      read.emplace_back(name, value.text());
    } else {
      *error = "'" + name + "' is not a reader variable";
      return false;
    }
  }
  arguments->insert(arguments->end(), read.begin(), read.end());
  return true;
}

bool ReaderVariablesOf(
    const std::vector<std::pair<std::string, std::string>>& query,
    ReaderVariables* variables, std::string* error) {
  ReaderVariables picked;
  for (const auto& argument : query) {
    // Arguments that are not reader variables are skipped without error.
    if (!IsReaderOption(argument.first)) continue;
    if (argument.first == "keep-signatures") {
      const std::string& v = argument.second;
      // Off drops the variable entirely. On becomes ("keep-signatures", ""), a flag with no value
      // as on the command line, so "?keep-signatures=1" gives ("keep-signatures", "").
      if (v == "false" || v == "0") continue;
      if (!v.empty() && v != "true" && v != "1") {
        *error = "keep-signatures: '" + v + "' is not true or false";
        return false;
      }
      picked.emplace_back(argument.first, "");
    } else {
      picked.push_back(argument);
    }
  }
  // Checked here as the worker will apply them, so that a bad value is
  // the request's fault (400) before any work.
  Options trial;
  // Set to stamp as the worker would be. The trial Options are discarded and only `picked` is
  // kept.
  trial.command = Command::kStamp;
  if (!ApplyReaderVariables(picked, &trial, error)) return false;
  *variables = std::move(picked);
  return true;
}

}  // namespace wmtool
