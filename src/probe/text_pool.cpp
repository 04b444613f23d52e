/*
 * Pools strings by holder count. Acquire returns an existing text's id with one more holder, or a
 * recycled or new id. Release frees an entry when its last holder goes, leaving the id for reuse.
 */
#include "probe/text_pool.h"

namespace tv {

uint32_t TTextPool::Acquire(const std::string& text) {
  const auto found = index_.find(text);
  if (found != index_.end()) {
    ++entries_[found->second].Holders;
    return found->second;
  }
  uint32_t id;
  if (free_.empty()) {
    id = static_cast<uint32_t>(entries_.size());
    entries_.emplace_back();
  } else {
    id = free_.back();
    free_.pop_back();
  }
  entries_[id].Text = text;
  entries_[id].Holders = 1;
  index_.emplace(text, id);
  return id;
}

void TTextPool::Release(uint32_t id) {
  TEntry& e = entries_[id];
  if (--e.Holders > 0) return;
  index_.erase(e.Text);
  e.Text = std::string();
  free_.push_back(id);
}

void TTextPool::Clear() {
  entries_ = {};
  free_ = {};
  index_ = {};
}

}  // namespace tv
