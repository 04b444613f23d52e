#pragma once
// Texts shared by many rows, held once each. A row takes a text's id and gives it back when it
// goes; a text nobody holds is dropped, so the pool never outgrows the rows that use it.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace tv {

class TTextPool {
 public:
  // The id of the text, counting one more holder.
  uint32_t Acquire(const std::string& text);
  void Release(uint32_t id);
  // Valid while the id is held.
  const std::string& Text(uint32_t id) const { return entries_[id].Text; }
  // Distinct texts held.
  size_t Size() const { return index_.size(); }
  void Clear();

 private:
  struct TEntry {
    std::string Text;
    uint32_t Holders = 0;
  };
  std::vector<TEntry> entries_;
  std::vector<uint32_t> free_;
  std::unordered_map<std::string, uint32_t> index_;
};

}  // namespace tv
