#pragma once
// Replacing a file's contents so that a crash, a kill, a power cut or a full disk at any moment
// leaves either the old file or the complete new one, never a mix: the bytes go to a temporary
// file beside the target, which is flushed to disk and renamed over the target, and then the
// folder is flushed so that the rename itself survives. The replaced file's permissions are kept.
// The settings file, the text files and downloads are written this way.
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
  // Creates the temporary file beside target; the folder must exist.
  explicit TFileReplacement(std::string target);
  ~TFileReplacement();
  TFileReplacement(const TFileReplacement&) = delete;
  TFileReplacement& operator=(const TFileReplacement&) = delete;

  void Write(std::string_view bytes);
  // Bytes written so far.
  int64_t Size() const { return size_; }
  // Flushes the temporary file to disk and renames it over the target.
  void Commit();

 private:
  void Discard();

  std::string target_;
  std::string temp_;
  int fd_ = -1;
  int64_t size_ = 0;
};

// The whole new contents at once.
void ReplaceFile(const std::string& target, std::string_view bytes);

}  // namespace tv
