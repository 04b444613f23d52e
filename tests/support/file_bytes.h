#pragma once
// A file's whole contents, read or written as they are on disk, and the edits a test makes to
// such a text (a settings file written by hand, say).

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace tv::test {

// The whole file, or nothing when it cannot be read.
inline std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces every occurrence of `from`, which must occur at least once.
inline void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  ASSERT_NE(text.find(from), std::string::npos) << from;
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

inline void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

}  // namespace tv::test
