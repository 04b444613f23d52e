#pragma once
// A flag that is set for the life of a scope and falls back however the scope ends (a throw
// included): the guard of code that a box's own event loop may enter again.

namespace tv {

class TScopedFlag {
 public:
  explicit TScopedFlag(bool& flag) : flag_(flag) { flag_ = true; }
  ~TScopedFlag() { flag_ = false; }
  TScopedFlag(const TScopedFlag&) = delete;
  TScopedFlag& operator=(const TScopedFlag&) = delete;

 private:
  bool& flag_;
};

}  // namespace tv
