/*
 * Exercises the 7z-library archive reader with the system library: each test creates an archive
 * with CreateInArchive, calls OpenFile, optionally sets LimitSize on a T7zStream file, then calls
 * ExtractItem and Close, and checks the bytes written, the item count or the exact E7zError text.
 * The SevenZip fixture gives each test a fresh folder and removes it afterwards. Small zips are
 * built in memory with MakeStoredZip, and larger hostile ones come from prepared fixtures.
 * Separate tests cover the text for raw result codes and which library path is chosen.
 */
#include "services/sevenzip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/file_bytes.h"
#include "support/test_folder.h"
#include "support/zip_writer.h"

namespace tv {
namespace {

namespace fs = std::filesystem;

class SevenZip : public ::testing::Test {
 protected:
  // Each test gets its own folder, and TearDown removes it with everything below it, so written
  // files never leak between tests.
  void SetUp() override { dir_ = test::FreshTestFolder("tv_7z"); }
  void TearDown() override { fs::remove_all(dir_); }
  static void RequireLibrary() {
    // Tests that call this need the installed library file and are marked skipped when it is
    // missing.
    if (!fs::exists(kSystemSevenZipLibrary)) GTEST_SKIP() << "p7zip-full is not installed";
  }
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = (dir_ / name).string();
    // Binary mode keeps every byte as given, including zeros. The temporary stream is closed at
    // the end of this statement, before the path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  fs::path dir_;
};

TEST_F(SevenZip, ExtractsTheFirstItemByteForByte) {
  RequireLibrary();
  std::string first;
  // Builds 70000 varied bytes in the range 0..250, including zeros, such as 7919 % 251 = 138 for i
  // = 1. A dropped, reordered or translated byte therefore changes the result.
  for (int i = 0; i < 70000; ++i) first += static_cast<char>((i * 7919) % 251);
  const std::string zip =
      Write("a.zip", test::MakeStoredZip({{"DebugInfo.so", first}, {"other.txt", "second"}}));
  auto archive = CreateInArchive(kCLSID_CFormatZip, kSystemSevenZipLibrary);
  archive->OpenFile(zip);
  EXPECT_EQ(archive->NumberOfItems(), 2u);
  const std::string out = (dir_ / "out.bin").string();
  {
    // The block ends the stream's life before Close and before the file is read back.
    auto stream = T7zStream::CreateNew(out);
    archive->ExtractItem(0, *stream, false);
  }
  archive->Close();
  EXPECT_EQ(test::ReadFileBytes(out), first);
}

TEST_F(SevenZip, AnItemLongerThanTheStreamsLimitIsRefused) {
  RequireLibrary();
  const std::string item(70000, 'z');
  const std::string zip = Write("big.zip", test::MakeStoredZip({{"DebugInfo.so", item}}));
  // The first limit equals the item's size and must pass, and one byte less must fail. Together
  // they pin the comparison exactly at the boundary.
  for (const int64_t limit : {int64_t{70000}, int64_t{69999}}) {
    SCOPED_TRACE(limit);
    auto archive = CreateInArchive(kCLSID_CFormatZip, kSystemSevenZipLibrary);
    archive->OpenFile(zip);
    const std::string out = (dir_ / ("out" + std::to_string(limit))).string();
    auto stream = T7zStream::CreateNew(out);
    stream->LimitSize(limit);
    if (limit >= int64_t(item.size())) {
      archive->ExtractItem(0, *stream, false);
      EXPECT_EQ(test::ReadFileBytes(out), item);
    } else {
      try {
        archive->ExtractItem(0, *stream, false);
        FAIL() << "wrote past the limit";
      } catch (const E7zError& e) {
        EXPECT_STREQ(e.what(), "The archive's item is longer than 69999 bytes");
      }
      // Whatever was written before the refusal must still fit within the limit.
      EXPECT_LE(test::ReadFileBytes(out).size(), size_t(limit));
    }
    archive->Close();
  }
}

TEST_F(SevenZip, RefusesWhatIsNotAZipArchive) {
  RequireLibrary();
  const std::string notZip = Write("b.zip", std::string(5000, 'x'));
  auto archive = CreateInArchive(kCLSID_CFormatZip, kSystemSevenZipLibrary);
  try {
    archive->OpenFile(notZip);
    FAIL() << "opened a file that is no archive";
  } catch (const E7zError& e) {
    // This is the same text SevenZipErrorText gives for result code 1.
    EXPECT_STREQ(e.what(), "Incorrect function");
  }
}

TEST_F(SevenZip, RefusesATruncatedArchive) {
  RequireLibrary();
  const std::string whole = test::MakeStoredZip({{"DebugInfo.so", std::string(20000, 'q')}});
  // Keeps only the first half of a valid archive. The refusal may come from OpenFile or from
  // ExtractItem, and either satisfies EXPECT_THROW.
  const std::string cut = Write("c.zip", whole.substr(0, whole.size() / 2));
  auto archive = CreateInArchive(kCLSID_CFormatZip, kSystemSevenZipLibrary);
  EXPECT_THROW(
      {
        archive->OpenFile(cut);
        auto stream = T7zStream::CreateNew((dir_ / "cut.bin").string());
        archive->ExtractItem(0, *stream, false);
      },
      E7zError);
}

TEST_F(SevenZip, NamesTheLibraryThatCannotServe) {
  // No file exists at this path, so loading fails before any entry point is looked up.
  const std::string missing = (dir_ / "7z.so").string();
  try {
    CreateInArchive(kCLSID_CFormatZip, missing);
    FAIL();
  } catch (const E7zError& e) {
    EXPECT_EQ(std::string(e.what()), "Error loading library " + missing);
  }
  // A real shared object without the library's entry points.
  std::string libz;
  for (const char* candidate : {"/lib/x86_64-linux-gnu/libz.so.1", "/usr/lib/x86_64-linux-gnu/libz.so.1",
                                "/lib/aarch64-linux-gnu/libz.so.1"}) {
    // The last existing candidate wins. Any one of them serves as a shared object that loads but
    // lacks the expected entry points.
    if (fs::exists(candidate)) libz = candidate;
  }
  if (libz.empty()) GTEST_SKIP() << "no libz to try";
  try {
    CreateInArchive(kCLSID_CFormatZip, libz);
    FAIL();
  } catch (const E7zError& e) {
    EXPECT_EQ(std::string(e.what()), libz + " is not a 7z library");
  }
}

// Archives the system's archiver made (tests/data/services/make_archives.sh), among them the
// names and kinds of item an archive may use to reach outside the folder it is unpacked in.
std::string Fixture(const std::string& name) {
  // TARVELIN_TEST_DATA must be defined when the test is built.
  return std::string(TARVELIN_TEST_DATA) + "/services/archives/" + name;
}

std::string FixtureLines() {
  std::string text;
  // The expected first item of good.zip is 2000 numbered lines.
  for (int i = 1; i <= 2000; ++i) text += "DebugInfo line " + std::to_string(i) + "\n";
  return text;
}

// Everything below a folder, as paths relative to it.
std::vector<std::string> Tree(const fs::path& root) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    names.push_back(fs::relative(entry.path(), root).string());
  // Sorting makes the comparison independent of the directory iteration order.
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(SevenZip, WritesTheFirstItemOfTheArchiversOwnArchivesOnlyWhereTold) {
  RequireLibrary();
  struct Case {
    const char* file;
    uint32_t items;
    std::string first;
  };
  const Case cases[] = {
      {"good.zip", 2, FixtureLines()},
      {"dotdot.zip", 1, "evil\n"},
      {"absolute.zip", 1, "evil\n"},
      // A link's item holds the target's name, which becomes data in our file, never a link.
      {"symlink.zip", 1, "../outside"},
      // A folder holds no data.
      {"folder_first.zip", 2, ""},
  };
  // The folder the item goes to lies one level down, so that "../" would still land in ours.
  const fs::path inner = dir_ / "program";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Each case starts from an empty program folder, so one case's output cannot satisfy the next
    // case.
    fs::remove_all(inner);
    fs::create_directory(inner);
    auto archive = CreateInArchive(kCLSID_CFormatZip, kSystemSevenZipLibrary);
    archive->OpenFile(Fixture(c.file));
    EXPECT_EQ(archive->NumberOfItems(), c.items);
    const fs::path out = inner / "DebugInfo.so";
    {
      auto stream = T7zStream::CreateNew(out.string());
      archive->ExtractItem(0, *stream, false);
    }
    archive->Close();
    EXPECT_FALSE(fs::is_symlink(out));
    EXPECT_EQ(test::ReadFileBytes(out.string()), c.first);
    // The only things anywhere under the test folder may be the program folder and the one file
    // written into it.
    EXPECT_EQ(Tree(dir_), (std::vector<std::string>{"program", "program/DebugInfo.so"}));
    // No case may create this path outside the test folder.
    EXPECT_FALSE(fs::exists("/tmp/tarvelin-fixture-evil"));
  }
}

// The bomb unpacks to 1 GiB from a kilobyte; the stream's limit stops it at the limit.
TEST_F(SevenZip, RefusesTheArchiversBrokenOrHostileArchives) {
  RequireLibrary();
  struct Case {
    const char* file;
    const char* error;
  };
  const Case cases[] = {
      {"bomb.zip", "The archive's item is longer than 1048576 bytes"},
      {"truncated.zip", "Data error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const fs::path out = dir_ / (std::string(c.file) + ".out");
    try {
      auto archive = CreateInArchive(kCLSID_CFormatZip, kSystemSevenZipLibrary);
      archive->OpenFile(Fixture(c.file));
      auto stream = T7zStream::CreateNew(out.string());
      // 1 << 20 is 1048576, the number the bomb's expected message names.
      stream->LimitSize(1 << 20);
      archive->ExtractItem(0, *stream, false);
      archive->Close();
      // A successful extraction is itself the failure. ADD_FAILURE does not return, so the size
      // check below still runs.
      ADD_FAILURE() << "extracted; " << fs::file_size(out) << " bytes";
    } catch (const E7zError& e) {
      EXPECT_STREQ(e.what(), c.error);
    }
    if (fs::exists(out)) {
      EXPECT_LE(fs::file_size(out), 1u << 20);
    }
  }
}

TEST(SevenZipText, NamesResultCodes) {
  EXPECT_EQ(SevenZipErrorText(1), "Incorrect function");
  // 0x80004005 is the common COM result code with a fixed text. A code without a known text is
  // printed as eight hex digits.
  EXPECT_EQ(SevenZipErrorText(static_cast<int32_t>(0x80004005)), "Unspecified error");
  EXPECT_EQ(SevenZipErrorText(static_cast<int32_t>(0x80001234)), "Error 0x80001234");
}

TEST_F(SevenZip, PrefersTheLibraryBesideTheProgram) {
  // Without a 7z.so in the given folder, or without the folder at all, the system library is
  // chosen. A file of that name, even an empty one, is preferred, with or without a trailing
  // slash.
  EXPECT_EQ(SevenZipLibraryPath("/nonexistent-folder"), kSystemSevenZipLibrary);
  EXPECT_EQ(SevenZipLibraryPath(dir_.string()), kSystemSevenZipLibrary);
  const std::string beside = Write("7z.so", "");
  EXPECT_EQ(SevenZipLibraryPath(dir_.string()), beside);
  EXPECT_EQ(SevenZipLibraryPath(dir_.string() + "/"), beside);
}

}  // namespace
}  // namespace tv
