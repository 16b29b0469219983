/*
 * Preferences is a mutex-guarded store of boolean and string settings keyed by symbol, with a
 * separate map of defaults that is read when no explicit value is set. Getters go through Find,
 * which fails on a missing key or a type mismatch and can report whether a default answered.
 * Remove drops only the explicit value, so the default shows through again. A base folder, fixed
 * as a URL when it is set, is used to resolve relative file references.
 */
#include "kestk/preferences.h"

#include "kestloader/url.h"

namespace kestk {

Preferences::Preferences() = default;

Preferences::~Preferences() = default;

bool Preferences::Find(const kcore::Symbol& key, bool want_bool, Value& out,
                       bool* is_default) const {
  std::lock_guard<std::mutex> lock(mu_);
  bool from_default = false;
  auto it = values_.find(key);
  if (it == values_.end()) {
    it = defaults_.find(key);
    if (it == defaults_.end()) return false;
    from_default = true;
  }
  // An explicit value of the wrong type fails outright and does not fall back to defaults_: a
  // string set over a bool default makes GetBool return false.
  if (it->second.is_bool != want_bool) return false;
  out = it->second;
  // is_default is optional and is left untouched on failure.
  if (is_default != nullptr) *is_default = from_default;
  return true;
}

bool Preferences::GetBool(const kcore::Symbol& key, bool& value,
                          bool* is_default) const {
  Value found;
  if (!Find(key, /*want_bool=*/true, found, is_default)) return false;
  value = found.flag;
  return true;
}

bool Preferences::GetString(const kcore::Symbol& key, std::string& value,
                            bool* is_default) const {
  Value found;
  if (!Find(key, /*want_bool=*/false, found, is_default)) return false;
  value = found.text;
  return true;
}

void Preferences::SetBool(const kcore::Symbol& key, bool value) {
  std::lock_guard<std::mutex> lock(mu_);
  // Value is {is_bool, flag, text}; setting a key replaces any earlier value of the other type
  // under that key.
  values_[key] = Value{true, value, {}};
}

void Preferences::SetString(const kcore::Symbol& key,
                            const std::string& value) {
  std::lock_guard<std::mutex> lock(mu_);
  values_[key] = Value{false, false, value};
}

void Preferences::SetDefaultBool(const kcore::Symbol& key, bool value) {
  std::lock_guard<std::mutex> lock(mu_);
  defaults_[key] = Value{true, value, {}};
}

void Preferences::SetDefaultString(const kcore::Symbol& key,
                                   const std::string& value) {
  std::lock_guard<std::mutex> lock(mu_);
  defaults_[key] = Value{false, false, value};
}

void Preferences::Remove(const kcore::Symbol& key) {
  std::lock_guard<std::mutex> lock(mu_);
  values_.erase(key);
}

void Preferences::SetBaseFolder(const std::string& folder) {
  // Fixed now, so that a later change of working folder does not move it.
  std::string url = kestloader::GetFolderUrl(folder);
  std::lock_guard<std::mutex> lock(mu_);
  // An empty folder clears the base folder rather than storing a URL derived from it. The URL is
  // computed before the lock is taken.
  base_folder_ = folder.empty() ? std::string() : url;
}

std::string Preferences::GetBaseFolder() const {
  std::lock_guard<std::mutex> lock(mu_);
  return base_folder_;
}

std::string Preferences::GetURLForFile(const std::string& reference,
                                       const kcore::Symbol& base) const {
  // A non-empty base symbol overrides the stored base folder for this one lookup.
  const std::string folder = base.empty() ? GetBaseFolder() : base.str();
  return kestloader::ResolveFileReference(reference, folder);
}

}  // namespace kestk
