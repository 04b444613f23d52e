/*
 * Finds a version note in the note sections of a 64-bit little-endian ELF file, and reports the
 * running program's path. ReadFileVersionNote checks the header, reads the section table through
 * ReadAt, and passes each note section of at most 64 KiB to FindNote, stopping at the first match.
 */
#include "file_version.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "fd.h"
#include "version_note.h"

TARVELIN_VERSION_NOTE("Tarvelin");

namespace tv {

namespace {

// Repeats pread until size bytes arrive; an error or end of file (0 bytes) fails the read.
bool ReadAt(int fd, void* buffer, size_t size, uint64_t offset) {
  auto* out = static_cast<char*>(buffer);
  while (size > 0) {
    const ssize_t got = ::pread(fd, out, size, static_cast<off_t>(offset));
    if (got <= 0) return false;
    out += got;
    size -= static_cast<size_t>(got);
    offset += static_cast<uint64_t>(got);
  }
  return true;
}

// Looks for our note among the notes of one section's bytes.
bool FindNote(const std::vector<char>& bytes, TFileVersionInfo& info) {
  size_t pos = 0;
  while (pos + 12 <= bytes.size()) {
    uint32_t header[3];
    std::memcpy(header, bytes.data() + pos, sizeof(header));
    const uint64_t nameSize = header[0];
    const uint64_t descSize = header[1];
    const size_t name = pos + 12;
    // Each note is a 12-byte header (name size, descriptor size, type) followed by a name and a
    // descriptor, each padded to 4 bytes; a name size of 5 puts the descriptor at name + 8.
    const uint64_t desc = name + (nameSize + 3) / 4 * 4;
    const uint64_t next = desc + (descSize + 3) / 4 * 4;
    if (next > bytes.size()) return false;
    if (header[2] == kVersionNoteType && nameSize == sizeof(kVersionNoteName) &&
        std::memcmp(bytes.data() + name, kVersionNoteName, sizeof(kVersionNoteName)) == 0) {
      // The descriptor holds the version, a NUL, then the description, which ends at the next NUL;
      // an empty version counts as no note.
      const std::string text(bytes.data() + desc, descSize);
      const size_t split = text.find('\0');
      if (split == std::string::npos) return false;
      info.Version = text.substr(0, split);
      info.Description = std::string(text.c_str() + split + 1);
      return !info.Version.empty();
    }
    pos = static_cast<size_t>(next);
  }
  return false;
}

}  // namespace

bool ReadFileVersionNote(const std::string& fileName, TFileVersionInfo& info) {
  info = {};
  TFd fd(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.Get() < 0) return false;
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const auto fileSize = static_cast<uint64_t>(st.st_size);

  Elf64_Ehdr header{};
  if (!ReadAt(fd.Get(), &header, sizeof(header), 0)) return false;
  // The section table is copied byte for byte into Elf64_Shdr structures, so the entry size must
  // match.
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
      header.e_ident[EI_DATA] != ELFDATA2LSB || header.e_shentsize != sizeof(Elf64_Shdr)) {
    return false;
  }
  constexpr uint64_t kMaxSections = 65535;
  constexpr uint64_t kMaxNoteSection = 1 << 16;
  if (header.e_shnum == 0 || header.e_shnum > kMaxSections ||
      header.e_shoff + uint64_t{header.e_shnum} * sizeof(Elf64_Shdr) > fileSize) {
    return false;
  }
  std::vector<Elf64_Shdr> sections(header.e_shnum);
  if (!ReadAt(fd.Get(), sections.data(), sections.size() * sizeof(Elf64_Shdr), header.e_shoff)) return false;
  for (const Elf64_Shdr& section : sections) {
    if (section.sh_type != SHT_NOTE || section.sh_size > kMaxNoteSection ||
        section.sh_offset + section.sh_size > fileSize) {
      continue;
    }
    std::vector<char> bytes(section.sh_size);
    if (!ReadAt(fd.Get(), bytes.data(), bytes.size(), section.sh_offset)) return false;
    if (FindNote(bytes, info)) return true;
    // Clears whatever a rejected note set before the next section is tried.
    info = {};
  }
  return false;
}

std::string CompiledFileVersion() { return TARVELIN_FILE_VERSION; }

std::string RunningProgramPath() {
  std::vector<char> buffer(4096);
  // readlink adds no terminator, so the string is built from the returned length; a failure gives
  // an empty path.
  const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0) return {};
  return std::string(buffer.data(), static_cast<size_t>(n));
}

}  // namespace tv
