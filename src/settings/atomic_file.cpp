/*
 * Writes the bytes over the path through WriteFileRaw and turns a thrown std::system_error into a
 * failed result with its message.
 */
#include "settings/atomic_file.h"

#include <system_error>

#include "services/encoding_files.h"

namespace tv {

TWriteResult WriteFileAtomically(const std::string& path, std::string_view bytes) {
  try {
    WriteFileRaw(path, bytes, /*append=*/false);
    return {true, {}};
  } catch (const std::system_error& e) {
    return {false, e.what()};
  }
}

}  // namespace tv
