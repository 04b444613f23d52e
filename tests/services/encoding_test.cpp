/*
 * Checks the text encodings that convert the program's UTF-8 strings to and from bytes. These are
 * UTF-8, UTF-16 in both byte orders, UTF-7, Windows code pages and a default pass-through. The
 * tests cover known byte vectors, round trips with and without a byte-order mark, and mark
 * detection. They also cover replacement of invalid input, range errors with their exact messages,
 * and size estimates. The file tests use a fresh folder per test. They check loading with
 * detection, saving that replaces the whole file, and appending in the file's own encoding. A
 * forked child with a file-size limit forces writes to fail, and the test then checks that the old
 * contents survive.
 */
#include "services/encoding.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <system_error>

#include "platform/codepage.h"
#include "services/encoding_files.h"
#include "support/test_folder.h"

namespace tv {
namespace {

namespace fs = std::filesystem;

// Shows bytes as upper-case hex pairs separated by spaces, so a failed comparison names the exact
// bytes.
std::string Hex(std::string_view bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Copies a string's bytes into a byte array for the decoding calls.
TBytes B(std::string_view s) { return TBytes(s.begin(), s.end()); }

// A fresh folder per test, removed afterwards.
class TempFolder : public ::testing::Test {
 protected:
  // Each test starts with a new empty folder, and `TearDown` removes it with everything in it.
  void SetUp() override { dir_ = test::FreshTestFolder("tv_enc"); }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  static std::string Read(const std::string& path) { return ReadFileRaw(path); }
  // Writes bytes exactly as given, bypassing the encoding code under test, to set up a file's
  // starting state.
  static void Write(const std::string& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  fs::path dir_;
};

// Russian text, the euro sign and one character outside the Basic Multilingual Plane.
const std::string kSample = "Привет, мир € \xF0\x9F\x98\x80 ok";

TEST(Encoding, KnownVectors) {
  const TMBCSEncoding cp1251(1251);
  const TUTF7Encoding utf7;
  struct Case {
    const TEncoding* encoding;
    std::string text;
    std::string bytes;
  };
  // Strings that contain zero bytes are built with an explicit length, because otherwise they
  // would stop at the first zero.
  const std::vector<Case> cases{
      {&TEncoding::GetUTF8(), "Яa",
       "\xD0\xAF"
       "a"},
      {&TEncoding::GetUnicode(), "Яa\xF0\x9F\x98\x80",
       std::string("\x2F\x04"
                   "a\0\x3D\xD8\x00\xDE",
                   8)},
      {&TEncoding::GetBigEndianUnicode(), "Яa\xF0\x9F\x98\x80",
       std::string("\x04\x2F\0a\xD8\x3D\xDE\x00", 8)},
      {&cp1251, "Привет €", "\xCF\xF0\xE8\xE2\xE5\xF2 \x88"},
      {&utf7, "Hi Mom -\xE2\x98\xBA-!", "Hi Mom -+Jjo--+ACE-"},
      {&utf7, "A\xE2\x89\xA2\xCE\x91.", "A+ImIDkQ."},
      {&utf7, "日本語", "+ZeVnLIqe-"},
      {&utf7, "1+1", "1+-1"},
      {&TEncoding::GetDefault(), "as is \xFF", "as is \xFF"},
  };
  // Each case is encoded and its mark, if any, is stripped before comparing. The expected bytes
  // must then decode back to the same text.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string encoded = TEncoding::ConvertFromAnsi(c.text, c.encoding);
    const TBytes preamble = c.encoding->Preamble();
    EXPECT_EQ(Hex(encoded.substr(preamble.size())), Hex(c.bytes));
    EXPECT_EQ(c.encoding->GetString(B(c.bytes)), c.text);
  }
  // Other writers close every base64 run and write optional characters directly.
  EXPECT_EQ(utf7.GetString(B("Hi Mom -+Jjo--!")), "Hi Mom -\xE2\x98\xBA-!");
  EXPECT_EQ(utf7.GetString(B("+ZeVnLIqe-x")), "日本語x");
}

// Each encoding must round trip the sample in three ways: with its mark, by detection from the
// mark alone, and without a mark when the encoding is given.
TEST(Encoding, RoundTripsWithAndWithoutMarks) {
  const TUTF7Encoding utf7;
  for (const TEncoding* e :
       {&TEncoding::GetUTF8(), &TEncoding::GetUnicode(), &TEncoding::GetBigEndianUnicode(),
        static_cast<const TEncoding*>(&utf7), &TEncoding::GetDefault()}) {
    const TBytes mark = e->Preamble();
    // The trace shows the mark and the largest character size, so that a failure shows which
    // encoding it came from.
    SCOPED_TRACE(Hex(std::string(mark.begin(), mark.end())) + " " + std::to_string(e->MaxCharSize()));
    const std::string withMark = TEncoding::ConvertFromAnsi(kSample, e);
    EXPECT_EQ(TEncoding::ConvertToAnsi(withMark, e), kSample);
    if (!mark.empty()) {
      EXPECT_EQ(TEncoding::ConvertToAnsi(withMark, nullptr), kSample);  // detected
    }
    const std::string bare = withMark.substr(e->Preamble().size());
    EXPECT_EQ(TEncoding::ConvertToAnsi(bare, e), kSample);
  }
}

TEST(Encoding, CodePageReplacesWhatItCannotHold) {
  const TMBCSEncoding cp1251(1251);
  const std::string bytes = TEncoding::ConvertFromAnsi(kSample, &cp1251);
  // The code page cannot hold the character outside the Basic Multilingual Plane, so encoding
  // writes "?" for it. The euro sign survives.
  EXPECT_EQ(TEncoding::ConvertToAnsi(bytes, &cp1251), "Привет, мир € ? ok");
  // 0x98 is undefined in the page: one replacement character, the rest intact.
  EXPECT_EQ(cp1251.GetString(B("\xC0\x98\xC1")), "А\xEF\xBF\xBDБ");
  // Counts come from the real output, in and beyond the Basic Multilingual Plane.
  EXPECT_EQ(cp1251.ByteCountOf("\xF0\x9F\x98\x80", 1, 4), 1);
  // Two code-page bytes become two Cyrillic letters of two UTF-8 bytes each, which gives 4.
  EXPECT_EQ(cp1251.CharCountOf(B("\xC0\xC1"), 0, 2), 4);
  // A second single-byte page maps the same letters to different bytes.
  const TMBCSEncoding koi8(20866);
  EXPECT_EQ(koi8.GetString(B("\xF0\xD2\xC9")), "При");
  // An unknown page number raises `EEncodingError`, and a negative one raises `std::out_of_range`.
  EXPECT_THROW(TMBCSEncoding(99999), EEncodingError);
  EXPECT_THROW(TMBCSEncoding(-1), std::out_of_range);
  try {
    TMBCSEncoding bad(12345);
    FAIL();
  } catch (const EEncodingError& e) {
    EXPECT_STREQ(e.what(), "Invalid code page");
  }
}

TEST(Encoding, InvalidInputBecomesReplacementCharacters) {
  const std::string fffd = "\xEF\xBF\xBD";
  // A lead byte followed by "(" gives one replacement and keeps the "(". A four-byte sequence cut
  // after three bytes gives three replacements.
  EXPECT_EQ(TEncoding::GetUTF8().GetString(B("a\xC3(b\xF0\x9F\x98")), "a" + fffd + "(b" + fffd + fffd + fffd);
  // A lone surrogate in UTF-16 and an odd trailing byte.
  EXPECT_EQ(TEncoding::GetUnicode().GetString(B(std::string("a\0\x00\xD8"
                                                            "b\0x",
                                                            7))),
            "a" + fffd + "b");
  // Each byte of the overlong form and of the encoded surrogate becomes its own replacement: 2 + 3
  // = 5.
  EXPECT_EQ(SanitizeUtf8("\xC0\x80\xED\xA0\x80"), fffd + fffd + fffd + fffd + fffd);  // overlong, surrogate
}

// Decoding big-endian input must not swap bytes in the caller's array. Two decodes give the same
// text, and the array stays equal to its source.
TEST(Encoding, DecodingBigEndianLeavesTheSourceAlone) {
  const TBytes source = B(std::string("\x04\x1F\x04\x40", 4));
  TBytes copy = source;
  const TEncoding& be = TEncoding::GetBigEndianUnicode();
  EXPECT_EQ(be.CharCountOf(copy, 0, 4), 4);  // two Cyrillic letters, two UTF-8 bytes each
  EXPECT_EQ(be.GetString(copy), "Пр");
  EXPECT_EQ(be.GetString(copy), "Пр");
  EXPECT_EQ(copy, source);
}

TEST(Encoding, DecodeToCharsIsSizedFromTheOutput) {
  // Two UTF-16 units decode to four UTF-8 bytes; one non-BMP character to four bytes.
  const TBytes bytes = B(std::string("\x3D\xD8\x00\xDE", 4));
  const std::vector<char> chars = TEncoding::GetUnicode().DecodeToChars(bytes, 0, 4);
  EXPECT_EQ(std::string(chars.begin(), chars.end()), "\xF0\x9F\x98\x80");
  const TMBCSEncoding cp1251(1251);
  // One code-page byte decodes to a Cyrillic letter, which takes two UTF-8 bytes.
  EXPECT_EQ(cp1251.DecodeToChars(B("\xC0"), 0, 1).size(), 2u);
}

// With no encoding given, a full mark selects its encoding and returns the mark's length. A
// two-byte mark alone is enough. A partial or missing mark selects the default and returns 0.
TEST(Encoding, DetectsTheMarkInOrder) {
  struct Case {
    std::string bytes;
    const TEncoding* expected;
    int preamble;
  };
  const std::vector<Case> cases{
      {"\xEF\xBB\xBF"
       "a",
       &TEncoding::GetUTF8(), 3},
      {"\xFF\xFE"
       "a",
       &TEncoding::GetUnicode(), 2},
      {"\xFF\xFE", &TEncoding::GetUnicode(), 2},
      {"\xFE\xFF"
       "a",
       &TEncoding::GetBigEndianUnicode(), 2},
      {"\xEF\xBB", &TEncoding::GetDefault(), 0},
      {"", &TEncoding::GetDefault(), 0},
      {"abc", &TEncoding::GetDefault(), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Hex(c.bytes));
    const TEncoding* found = nullptr;
    EXPECT_EQ(TEncoding::DetectBufferEncoding(c.bytes, found), c.preamble);
    EXPECT_EQ(found, c.expected);
  }
  // With an encoding given, only that encoding's own mark is looked for. Another mark counts as
  // absent and returns 0, and the given pointer is kept.
  const TEncoding* given = &TEncoding::GetUTF8();
  EXPECT_EQ(TEncoding::DetectBufferEncoding("\xFF\xFE"
                                            "a",
                                            given),
            0);  // mark absent
  EXPECT_EQ(given, &TEncoding::GetUTF8());
  EXPECT_EQ(TEncoding::DetectBufferEncoding("\xEF\xBB\xBF", given), 3);
}

TEST(Encoding, MarkOnlyAndEmptyText) {
  // Empty text with UTF-8 still writes the mark. With no encoding, the output is empty.
  EXPECT_EQ(Hex(TEncoding::ConvertFromAnsi("", &TEncoding::GetUTF8())), "EF BB BF");
  EXPECT_EQ(TEncoding::ConvertFromAnsi("", nullptr), "");
  // A buffer holding only a mark decodes to empty text, whether the encoding is detected or given.
  EXPECT_EQ(TEncoding::ConvertToAnsi("\xEF\xBB\xBF", nullptr), "");
  EXPECT_EQ(TEncoding::ConvertToAnsi("\xEF\xBB\xBF", &TEncoding::GetUTF8()), "");
  EXPECT_EQ(TEncoding::ConvertToAnsi("\xFF\xFE", nullptr), "");
}

TEST(Encoding, RangeErrorsNameTheOffendingValue) {
  const TEncoding& e = TEncoding::GetUTF8();
  const TBytes bytes = B("abc");
  const TBytes empty;
  TBytes small(2);
  // From these cases, the text calls `ByteCountOf` and `EncodeText` take a 1-based start, so index
  // 0 is out of bounds. The byte calls take a 0-based start. A count is invalid once start plus
  // count runs past the end; for example, start 2 with count 3 on "abc" needs a fourth character.
  const std::vector<std::pair<std::function<void()>, std::string>> cases{
      {[&] { e.ByteCountOf("", 1, 1); }, "Invalid source array"},
      {[&] { e.ByteCountOf("abc", 0, 1); }, "Character index out of bounds (0)"},
      {[&] { e.ByteCountOf("abc", 1, -2); }, "Invalid count (-2)"},
      {[&] { e.ByteCountOf("abc", 2, 3); }, "Invalid count (3)"},
      {[&] { e.CharCountOf(empty, 0, 4); }, "Invalid source array"},
      {[&] { e.CharCountOf(bytes, -1, 1); }, "Start index out of bounds (-1)"},
      {[&] { e.GetString(bytes, 1, 3); }, "Invalid count (3)"},
      {[&] { e.DecodeToChars(bytes, 0, -1); }, "Invalid count (-1)"},
      {[&] { e.EncodeText("abc", 1, 3, small, 3); }, "Invalid destination index (3)"},
      {[&] { e.EncodeText("abc", 1, 3, small, -1); }, "Invalid destination index (-1)"},
      {[&] { e.EncodeText("abc", 1, 3, small, 0); }, "Invalid destination array"},
  };
  for (const auto& [call, message] : cases) {
    SCOPED_TRACE(message);
    try {
      call();
      ADD_FAILURE() << "no error";
    } catch (const EEncodingError& error) {
      EXPECT_EQ(error.what(), message);
    }
  }
  // Start 4 on a three-character text is one past the end. It is accepted because the count of 0
  // covers nothing.
  EXPECT_EQ(e.ByteCountOf("abc", 4, 0), 0);
  // Characters 2 and 3 ("bc") fill the two-byte destination from index 0, and the call returns the
  // 2 bytes it wrote.
  EXPECT_EQ(e.EncodeText("abc", 2, 2, small, 0), 2);
  EXPECT_EQ(small, B("bc"));
}

TEST(Encoding, SizeEstimates) {
  const TUTF7Encoding utf7;
  const TMBCSEncoding cp1251(1251);
  // These are fixed worst-case bounds for the given counts. For example, 10 for four UTF-16
  // characters equals (4+1)×2, and 15 for UTF-8 equals (4+1)×3.
  EXPECT_EQ(TEncoding::GetUnicode().MaxCharCount(3), 3);
  EXPECT_EQ(TEncoding::GetBigEndianUnicode().MaxByteCount(4), 10);
  EXPECT_EQ(TEncoding::GetUTF8().MaxByteCount(4), 15);
  EXPECT_EQ(TEncoding::GetUTF8().MaxCharCount(4), 5);
  EXPECT_EQ(utf7.MaxByteCount(4), 14);
  EXPECT_EQ(cp1251.MaxByteCount(4), 5);
  // The code page is single-byte, while UTF-8 is not.
  EXPECT_TRUE(cp1251.IsSingleByte());
  EXPECT_FALSE(TEncoding::GetUTF8().IsSingleByte());
}

using EncodingFiles = TempFolder;

TEST_F(EncodingFiles, LoadDetectsOrUsesTheGivenEncoding) {
  Write(Path("utf8.txt"), "\xEF\xBB\xBF" + kSample);
  Write(Path("le.txt"), TEncoding::ConvertFromAnsi(kSample, &TEncoding::GetUnicode()));
  Write(Path("plain.txt"), kSample);
  Write(Path("empty.txt"), "");
  // A UTF-8 mark is honoured with or without a given encoding. A file without a mark is decoded
  // with the encoding the caller names.
  EXPECT_EQ(LoadStringFromFile(Path("utf8.txt"), nullptr), kSample);
  EXPECT_EQ(LoadStringFromFile(Path("utf8.txt"), &TEncoding::GetUTF8()), kSample);
  EXPECT_EQ(LoadStringFromFile(Path("le.txt"), nullptr), kSample);
  EXPECT_EQ(LoadStringFromFile(Path("plain.txt"), &TEncoding::GetUTF8()), kSample);
  EXPECT_EQ(LoadStringFromFile(Path("empty.txt"), nullptr), "");
  EXPECT_EQ(DetectFileEncoding(Path("le.txt")), &TEncoding::GetUnicode());
  EXPECT_EQ(DetectFileEncoding(Path("plain.txt")), &TEncoding::GetDefault());
  // An empty file has no detectable encoding and gives nullptr, while an unmarked non-empty file
  // gives the default.
  EXPECT_EQ(DetectFileEncoding(Path("empty.txt")), nullptr);
  EXPECT_THROW(LoadStringFromFile(Path("missing.txt"), nullptr), std::system_error);
}

TEST_F(EncodingFiles, AppendKeepsTheFilesOwnEncodingAndItsBytes) {
  // A new file gets the mark.
  SaveStringToFile(Path("log.txt"), "один\r\n", &TEncoding::GetUTF8(), true);
  SaveStringToFile(Path("log.txt"), "два\r\n", &TEncoding::GetUnicode(), true);
  EXPECT_EQ(Read(Path("log.txt")),
            "\xEF\xBB\xBF"
            "один\r\nдва\r\n");

  // Without a mark it stays without one, whatever encoding the caller names; an invalid byte the
  // file already held is not touched.
  Write(Path("plain.txt"), "old \xFF\n");
  // The file has no mark, so the UTF-8 text is appended as it is, and the old invalid 0xFF byte is
  // left untouched.
  SaveStringToFile(Path("plain.txt"), "new €\n", &TEncoding::GetUTF8(), true);
  EXPECT_EQ(Read(Path("plain.txt")), "old \xFF\nnew €\n");

  // UTF-16 LE stays UTF-16 LE with one mark.
  SaveStringToFile(Path("le.txt"), "a", &TEncoding::GetUnicode(), false);
  // The file starts with a UTF-16 LE mark, so the appended letter is written as two UTF-16 LE
  // bytes, even though UTF-8 was named.
  SaveStringToFile(Path("le.txt"), "Я", &TEncoding::GetUTF8(), true);
  EXPECT_EQ(Hex(Read(Path("le.txt"))), "FF FE 61 00 2F 04");

  // An existing empty file holds no mark, so the text goes in as it is.
  Write(Path("empty.txt"), "");
  SaveStringToFile(Path("empty.txt"), "x", &TEncoding::GetUTF8(), true);
  EXPECT_EQ(Read(Path("empty.txt")), "x");
}

TEST_F(EncodingFiles, SaveReplacesTheWholeFile) {
  Write(Path("s.json"), std::string(10000, 'z'));
  // Saving without append drops the old 10000 bytes and writes the mark plus the new text.
  SaveStringToFile(Path("s.json"), "{}", &TEncoding::GetUTF8(), false);
  EXPECT_EQ(Read(Path("s.json")), "\xEF\xBB\xBF{}");
  // With no encoding and empty text, the file ends up completely empty, with no mark.
  SaveStringToFile(Path("s.json"), "", nullptr, false);
  EXPECT_EQ(Read(Path("s.json")), "");
  // Nothing but the target is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
  // A missing parent folder makes the save throw instead of creating the path.
  EXPECT_THROW(SaveStringToFile(Path("no/such/folder/f.txt"), "x", nullptr, false), std::system_error);
}

// Runs body in a child process whose files may not grow beyond limit bytes; returns its exit code.
int RunWithFileSizeLimit(rlim_t limit, const std::function<int()>& body) {
  // The child exits 1 on `std::system_error`, 2 on any other exception, or with the body's own
  // return value. A child killed by a signal makes this return -1.
  const pid_t pid = fork();
  if (pid == 0) {
    std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
    rlimit r{limit, limit};
    setrlimit(RLIMIT_FSIZE, &r);
    int code = 3;
    try {
      code = body();
    } catch (const std::system_error&) {
      code = 1;
    } catch (...) {
      code = 2;
    }
    // `_exit` ends the child without running exit handlers or the test framework's cleanup from
    // the copied process.
    _exit(code);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(EncodingFiles, AFailedWriteLeavesTheOldFileWhole) {
  // The old file is 3 + 3000 = 3003 bytes, which fits under the 4096-byte limit. A 100000-byte
  // save cannot fit.
  const std::string old = "\xEF\xBB\xBF" + std::string(3000, 'o');
  Write(Path("settings.json"), old);
  const std::string target = Path("settings.json");
  EXPECT_EQ(RunWithFileSizeLimit(4096,
                                 [&] {
                                   SaveStringToFile(target, std::string(100000, 'n'), &TEncoding::GetUTF8(),
                                                    false);
                                   return 0;
                                 }),
            1);
  EXPECT_EQ(Read(target), old);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);  // no temp left

  // An append that does not fit is taken back; the earlier bytes stay.
  EXPECT_EQ(RunWithFileSizeLimit(4096,
                                 [&] {
                                   // Appending 2000 bytes would reach 5003 bytes, past 4096, so
                                   // the append must fail and the file be cut back to its 3003
                                   // bytes.
                                   SaveStringToFile(target, std::string(2000, 'a'), nullptr, true);
                                   return 0;
                                 }),
            1);
  EXPECT_EQ(Read(target), old);
  // Back in the parent, with no limit, the same kind of append succeeds, which shows the file was
  // left usable.
  SaveStringToFile(target, "tail", nullptr, true);
  EXPECT_EQ(Read(target), old + "tail");
}

TEST_F(EncodingFiles, FileExistsExAndRaw) {
  Write(Path("f"), "x");
  // Only an existing regular file counts. A directory, a missing path, a path under a file, an
  // empty path and an over-long name all give false without throwing.
  EXPECT_TRUE(FileExistsEx(Path("f")));
  EXPECT_FALSE(FileExistsEx(dir_.string()));
  EXPECT_FALSE(FileExistsEx(Path("missing")));
  EXPECT_FALSE(FileExistsEx(Path("f/under-a-file")));
  EXPECT_FALSE(FileExistsEx(""));
  EXPECT_FALSE(FileExistsEx(std::string(5000, 'a')));
  // Reading a directory as raw bytes throws.
  EXPECT_THROW(ReadFileRaw(dir_.string()), std::system_error);
  WriteFileRaw(Path("raw"), std::string("\0\1\2", 3), false);
  // The last argument selects append, so this byte follows the three written before.
  WriteFileRaw(Path("raw"), "\3", true);
  EXPECT_EQ(Hex(Read(Path("raw"))), "00 01 02 03");
}

TEST(Encoding, SharedInstancesAreTheSameFromEveryThread) {
  const TEncoding* seen[8] = {};
  std::vector<std::thread> threads;
  // Eight threads each record the address of the shared UTF-8 instance. Every address must match
  // the one the main thread sees.
  for (int i = 0; i < 8; ++i) threads.emplace_back([&, i] { seen[i] = &TEncoding::GetUTF8(); });
  for (auto& t : threads) t.join();
  for (const TEncoding* s : seen) EXPECT_EQ(s, &TEncoding::GetUTF8());
}

}  // namespace
}  // namespace tv
