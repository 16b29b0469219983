#include "watermark/inifile/ini_file_builder.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "watermark/inifile/ini_file.h"

namespace watermark {

IniFileBuilder::IniFileBuilder(IniFile& store) : store_(store) {}

void IniFileBuilder::CloseSection() {
  if (pending_.empty()) return;
  pending_.back().keys.Assign(batch_);
  batch_.Clear();
}

void IniFileBuilder::StartSection(std::string_view name) {
  CloseSection();
  if (!pending_.empty() && !(NameOf(pending_.back()) < name)) in_order_ = false;
  pending_.push_back(Pending{names_.size(), name.size(), KeyTable()});
  names_.append(name);
}

void IniFileBuilder::Finish() {
  CloseSection();
  // The sections in byte order of their names; definitions are mostly
  // written in that order already. The names are sorted beside their
  // indexes, all in one buffer, so that comparing them visits no section.
  std::vector<std::pair<std::string_view, size_t>> order;
  order.reserve(pending_.size());
  for (size_t i = 0; i < pending_.size(); ++i)
    order.emplace_back(NameOf(pending_[i]), i);
  // Equal names stay in the order started.
  if (!in_order_) std::sort(order.begin(), order.end());
  IniFile::SectionMap& sections = store_.sections_;
  for (size_t i = 0; i < order.size(); ++i) {
    // Of several sections of one name, the last started wins.
    const std::string_view name = order[i].first;
    if (i + 1 < order.size() && order[i + 1].first == name) continue;
    KeyTable& keys = pending_[order[i].second].keys;
    auto it = sections.end();
    if (!sections.empty() && !(std::prev(it)->first < name))
      it = sections.lower_bound(name);
    if (it != sections.end() && it->first == name) {
      it->second = std::move(keys);
    } else {
      sections.emplace_hint(it, std::string(name), std::move(keys));
    }
  }
  pending_.clear();
  names_.clear();
  in_order_ = true;
}

}  // namespace watermark
