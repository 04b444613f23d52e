#pragma once
// A file's whole contents, read or written as they are on disk.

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

inline void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

}  // namespace tv::test
