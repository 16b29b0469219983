#ifndef KESTK_PREFERENCES_H_
#define KESTK_PREFERENCES_H_

#include <map>
#include <mutex>
#include <string>

#include "kcore/ref_counted.h"
#include "kcore/symbol.h"

namespace kestk {

// The user's viewer preferences: boolean and text values under keys such
// as "General/Watermarks/show_when_printing", each with an optional
// default, and the folder against which relative file references resolve.
//
// A value the user set hides the default under the same key. Keys are
// compared byte for byte. Thread-safe.
class Preferences : public kcore::RefCounted {
 public:
  Preferences();
  Preferences(const Preferences&) = delete;
  Preferences& operator=(const Preferences&) = delete;

  // Returns true and writes `value` when `key` has a boolean value or
  // default; returns false, leaving `value` unchanged, otherwise (also when
  // the key holds text). When `is_default` is given and the key was found,
  // it is set to true when the value came from the defaults.
  bool GetBool(const kcore::Symbol& key, bool& value,
               bool* is_default = nullptr) const;
  // The same for text values.
  bool GetString(const kcore::Symbol& key, std::string& value,
                 bool* is_default = nullptr) const;

  // Set the user's value of `key`, replacing a value of either kind.
  void SetBool(const kcore::Symbol& key, bool value);
  void SetString(const kcore::Symbol& key, const std::string& value);
  // Set the default of `key`, seen while the user has set no value.
  void SetDefaultBool(const kcore::Symbol& key, bool value);
  void SetDefaultString(const kcore::Symbol& key, const std::string& value);
  // Removes the user's value of `key`, so that its default (if any) shows.
  void Remove(const kcore::Symbol& key);

  // The folder against which relative references resolve: the folder of
  // the definition file being shown, as a local path or an http(s) URL of
  // a folder. A relative path is made absolute against the current working
  // folder now. Empty (the default) means the current working folder at
  // the time of each call.
  void SetBaseFolder(const std::string& folder);
  // The base folder as a URL ending in '/' ("file:///defs/" for the path
  // "/defs"); empty when none is set.
  std::string GetBaseFolder() const;

  // The URL of the file `reference` names (kestloader::ResolveFileReference):
  // absolute URLs as they are, absolute paths as "file://" + path, relative
  // references appended to the folder `base` when it is not empty, else to
  // the base folder above. An empty reference gives the empty URL.
  std::string GetURLForFile(const std::string& reference,
                            const kcore::Symbol& base) const;

 protected:
  ~Preferences() override;

 private:
  struct Value {
    bool is_bool = false;
    bool flag = false;
    std::string text;
  };
  bool Find(const kcore::Symbol& key, bool want_bool, Value& out,
            bool* is_default) const;

  mutable std::mutex mu_;
  std::map<kcore::Symbol, Value> values_;    // guarded by mu_
  std::map<kcore::Symbol, Value> defaults_;  // guarded by mu_
  std::string base_folder_;                  // guarded by mu_
};

}  // namespace kestk

#endif  // KESTK_PREFERENCES_H_
