#pragma once
// The file version and description of an executable or shared object, read from the version
// note of version_note.h without loading the file. Only 64-bit little-endian ELF files are read;
// anything else (another format, no note, a missing or unreadable file) gives empty texts.

#include <string>

namespace tv {

struct TFileVersionInfo {
  std::string Description;
  std::string Version;  // four decimal numbers joined by "."
};

// False (and empty texts) when the file carries no readable note.
bool ReadFileVersionNote(const std::string& fileName, TFileVersionInfo& info);
// The version this build compiles in, four numbers ("1.7.0.0").
std::string CompiledFileVersion();
// The running program's own file: the target of /proc/self/exe; empty when unreadable.
std::string RunningProgramPath();

}  // namespace tv
