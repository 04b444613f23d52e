#pragma once
// The version note a binary of the project carries: an ELF note section holding the four-part
// file version and a one-line description, so that another copy of the program can read a
// file's version without loading it (see file_version.h).
//
// A binary emits its note once, at namespace scope in one of its own source files:
//   TARVELIN_VERSION_NOTE("Tarvelin debug information");

#include <cstdint>

namespace tv {

inline constexpr char kVersionNoteName[] = "Tarvelin";
inline constexpr uint32_t kVersionNoteType = 0x54560001;

}  // namespace tv

// Name padded to 12 bytes and the description to a multiple of 4, as the note format asks.
#define TARVELIN_VERSION_NOTE(description)                                                     \
  [[gnu::used, gnu::section(".note.tarvelin.version"), gnu::aligned(4)]] static const struct { \
    uint32_t NameSize = sizeof(::tv::kVersionNoteName);                                        \
    uint32_t DescSize = sizeof(TARVELIN_FILE_VERSION "\0" description);                        \
    uint32_t Type = ::tv::kVersionNoteType;                                                    \
    char Name[12] = "Tarvelin";                                                                \
    char Desc[(sizeof(TARVELIN_FILE_VERSION "\0" description) + 3) / 4 * 4] =                  \
        TARVELIN_FILE_VERSION "\0" description;                                                \
  } tarvelin_version_note {                                                                    \
  }
