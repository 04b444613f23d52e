#pragma once
// Replacing a file's contents so that a crash, a kill, a power cut or a full disk at any moment
// leaves either the old file or the complete new one, never a mix: the bytes go to a temporary
// file beside the target, which is flushed to disk and renamed over the target, and then the
// folder is flushed so that the rename itself survives. The replaced file's permissions are kept.
// The settings file, the text files, downloads and the debug mode's library are written this way.
//
// The temporary file is named target + ".tmp-<process number>-<number>". A writer killed midway
// leaves it behind; each replacement first removes those of its target whose writer has ended.
//
// Failures throw std::system_error carrying errno and the file name.

#include <cstdint>
#include <string>
#include <string_view>

namespace tv {

// One replacement in progress, for callers that produce the bytes piece by piece (a download).
// Until Commit the target is untouched; a replacement that is not committed removes its
// temporary file when it is destroyed.
class TFileReplacement {
 public:
  // Creates the temporary file beside target; the folder must exist. A new target gets
  // newFileMode (less the umask); an existing one keeps its own.
  explicit TFileReplacement(std::string target, unsigned newFileMode = 0666);
  ~TFileReplacement();
  TFileReplacement(const TFileReplacement&) = delete;
  TFileReplacement& operator=(const TFileReplacement&) = delete;

  void Write(std::string_view bytes);
  // Bytes written so far.
  int64_t Size() const { return size_; }
  // The file being written, to be read back before Commit (a check of what was written).
  const std::string& TemporaryName() const { return temp_; }
  // Flushes the temporary file to disk and renames it over the target.
  void Commit();

 private:
  void Discard();
  void Release();

  std::string target_;
  unsigned number_;
  std::string temp_;
  int fd_ = -1;
  int64_t size_ = 0;
};

// The whole new contents at once.
void ReplaceFile(const std::string& target, std::string_view bytes);

// Removes the temporary files of target's replacements whose writer has ended (a killed
// process, or an earlier run of this one); never those of a living process, nor any other
// file. Best effort: nothing is reported.
void RemoveStaleReplacements(const std::string& target);

}  // namespace tv
