#pragma once
// Replaces a file so that a crash, a kill or a full disk at any moment leaves either the old or the
// new content, never a mix (the file routines write a temporary file beside it, flush it and
// rename it over the target), and reports a failure instead of throwing.

#include <string>
#include <string_view>

namespace tv {

struct TWriteResult {
  bool Ok = false;
  std::string Error;  // system error text with the path, when not Ok
};

TWriteResult WriteFileAtomically(const std::string& path, std::string_view bytes);

}  // namespace tv
