/*
 * Builds a Zip archive in memory from stored items. Each item gets a local header, its name and
 * its raw content in `body`, while a matching central-directory entry that points back at that
 * header's offset collects in `directory`. The directory is then appended after the body and
 * closed by an end record. Crc32 supplies each item's checksum, and every integer is written
 * little-endian.
 */
#pragma once
// Builds a Zip archive in memory for tests: stored (uncompressed) items in the given order.
// Header-only; include "support/zip_writer.h".

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tv::test {

inline uint32_t Crc32(const std::string& data) {
  // The lookup table is built once, on the first call, as a function-local static.
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  // This is standard CRC-32: start at all ones and invert at the end, so an empty string yields 0.
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char b : data) crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

// items: (name, content) pairs.
inline std::string MakeStoredZip(const std::vector<std::pair<std::string, std::string>>& items) {
  auto put16 = [](std::string& out, uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
  };
  // The low half goes first, so 0x06054b50 is written as bytes 50 4B 05 06.
  auto put32 = [&](std::string& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
  };
  std::string body;
  std::string directory;
  for (const auto& [name, content] : items) {
    const uint32_t offset = static_cast<uint32_t>(body.size());
    const uint32_t crc = Crc32(content);
    const auto size = static_cast<uint32_t>(content.size());
    put32(body, 0x04034b50);
    put16(body, 10);    // version needed
    put16(body, 0);     // flags
    put16(body, 0);     // stored
    put16(body, 0);     // time
    put16(body, 0x21);  // date 1980-01-01
    put32(body, crc);
    // Stored items are not compressed, so the compressed and uncompressed sizes are both the
    // content's size.
    put32(body, size);
    put32(body, size);
    put16(body, static_cast<uint32_t>(name.size()));
    put16(body, 0);
    body += name;
    body += content;

    put32(directory, 0x02014b50);
    put16(directory, 0x031E);  // made by Unix, 3.0
    put16(directory, 10);
    put16(directory, 0);
    put16(directory, 0);
    put16(directory, 0);
    put16(directory, 0x21);
    put32(directory, crc);
    put32(directory, size);
    put32(directory, size);
    put16(directory, static_cast<uint32_t>(name.size()));
    put16(directory, 0);  // extra
    put16(directory, 0);  // comment
    put16(directory, 0);  // disk
    put16(directory, 0);  // internal attributes
    // The Unix file mode sits in the high 16 bits of the external attributes.
    put32(directory, 0100644u << 16);
    put32(directory, offset);
    directory += name;
  }
  std::string out = body + directory;
  // The directory starts right after the body, so its offset is `body.size()`.
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  // The entries on this disk and in total are equal in a single-disk archive.
  put16(out, static_cast<uint32_t>(items.size()));
  put16(out, static_cast<uint32_t>(items.size()));
  put32(out, static_cast<uint32_t>(directory.size()));
  put32(out, static_cast<uint32_t>(body.size()));
  put16(out, 0);
  return out;
}

}  // namespace tv::test
