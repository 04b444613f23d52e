#pragma once
// Plain file routines under the text functions of encoding.h. File-system failures throw
// std::system_error carrying errno and the file name.

#include <string>
#include <string_view>

namespace tv {

// True for an existing non-folder; any error (missing, not a folder on the way, too long,
// no access) gives false.
bool FileExistsEx(const std::string& name);
// The whole file as a byte string. Files of 4 GiB or more are refused (EFBIG).
std::string ReadFileRaw(const std::string& name);
// Without append (or when the file is missing): replaces the file whole (ReplaceFile of
// platform/file_replace.h), so it is always either the old or the complete new file. With append: adds the
// bytes at the end of the existing file; when that fails part-way the file is cut back to its old length, so
// what it held is never touched.
void WriteFileRaw(const std::string& name, std::string_view bytes, bool append);

}  // namespace tv
