/*
 * Tests the platform error helpers. CaptureCurrentException turns whatever value is in flight into
 * a TCaughtError with type name, message and throw address. HandOffCurrentException passes it from
 * a worker thread to the sink set by SetCaughtErrorSink. ReadFileVersionNote accepts only this
 * program's note, and TDynamicLibrary refuses relative names.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/caught_error.h"
#include "platform/dynamic_library.h"
#include "platform/file_version.h"
#include "platform/throw_hook.h"
#include "support/test_folder.h"

namespace tv {
namespace {

// True when the address lies in the same loaded object as this function, compared by base address;
// false when dladdr cannot place either one.
bool InThisProgram(uintptr_t address) {
  Dl_info self{};
  Dl_info at{};
  return ::dladdr(reinterpret_cast<void*>(&InThisProgram), &self) != 0 &&
         ::dladdr(reinterpret_cast<void*>(address), &at) != 0 && self.dli_fbase == at.dli_fbase;
}

// Kept out of line so that the call throwing through vector::at has a frame of its own in this
// program.
[[gnu::noinline]] int OutOfRange(const std::vector<int>& v) { return v.at(v.size() + 2); }

TEST(ThrowHook, RecordsTheProgramFrameOfThrowsInsideTheRuntime) {
  if (!ThrowHookBuiltIn()) GTEST_SKIP() << "built without the throw hook";
  ResetLastThrowAddress();
  TCaughtError error;
  try {
    OutOfRange({1, 2});
  } catch (...) {
    error = CaptureCurrentException();
  }
  EXPECT_EQ(error.ClassName, "std::out_of_range");
  EXPECT_NE(error.Message.find("vector"), std::string::npos);
  // The throw happens inside the standard library, yet the recorded address must fall in this
  // program's own code.
  ASSERT_NE(error.Address, 0u);
  EXPECT_TRUE(InThisProgram(error.Address));
}

struct TPlainThing {
  int Code;
};

template <typename F>
TCaughtError CaptureFrom(F thrower) {
  try {
    thrower();
  } catch (...) {
    return CaptureCurrentException();
  }
  return {};
}

TEST(CaughtError, NamesTheTypeOfValuesThatAreNotStandardExceptions) {
  struct Case {
    const char* type;
    TCaughtError error;
  };
  // Type names as the runtime demangles them; a thrown value that is no standard exception carries
  // an empty message.
  const Case cases[] = {
      {"int", CaptureFrom([] { throw 42; })},
      {"char const*", CaptureFrom([] { throw "text"; })},
      {"double", CaptureFrom([] { throw 1.5; })},
      {"tv::(anonymous namespace)::TPlainThing", CaptureFrom([] { throw TPlainThing{7}; })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(c.error.ClassName, c.type);
    EXPECT_EQ(c.error.Message, "");
  }
}

TEST(CaughtError, WorkerHandsItsErrorToTheSinkWithItsOwnAddress) {
  std::vector<TCaughtError> received;
  // The sink fills a local vector, so it is cleared after the join, before that vector goes out of
  // scope.
  SetCaughtErrorSink([&](TCaughtError e) { received.push_back(std::move(e)); });
  std::thread worker([] {
    try {
      throw std::runtime_error("in the worker");
    } catch (...) {
      HandOffCurrentException();
    }
  });
  worker.join();
  SetCaughtErrorSink({});
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].Message, "in the worker");
  EXPECT_EQ(received[0].ClassName, "std::runtime_error");
  if (ThrowHookBuiltIn()) {
    EXPECT_TRUE(InThisProgram(received[0].Address));
  }
}

TEST(FileVersion, ReadsOurNoteAndNothingElse) {
  TFileVersionInfo info;
  ASSERT_TRUE(ReadFileVersionNote(RunningProgramPath(), info));
  EXPECT_EQ(info.Version, TARVELIN_FILE_VERSION);
  EXPECT_EQ(info.Description, "Tarvelin");
  EXPECT_EQ(CompiledFileVersion(), TARVELIN_FILE_VERSION);
  // A real ELF file without this program's note is refused and leaves Version empty.
  EXPECT_FALSE(ReadFileVersionNote("/bin/true", info));
  EXPECT_EQ(info.Version, "");
  const test::TTestFolder dir("tv_note");
  const std::string junk = dir / "junk";
  // An ELF-looking header followed by filler bytes: a malformed file must be refused too.
  std::ofstream(junk, std::ios::binary) << "\x7F"
                                           "ELF\x02\x01\x01"
                                        << std::string(100, '\xFF');
  EXPECT_FALSE(ReadFileVersionNote(junk, info));
  EXPECT_FALSE(ReadFileVersionNote("/nonexistent", info));
}

TEST(DynamicLibrary, LoadsOnlyByAbsolutePath) {
  TDynamicLibrary library;
  std::string error;
  // A bare name is refused outright, while a missing absolute path reports that path in the error.
  EXPECT_FALSE(library.Open("libc.so.6", &error));
  EXPECT_EQ(error, "not an absolute path");
  EXPECT_FALSE(library.Open("/nonexistent/lib.so", &error));
  EXPECT_NE(error.find("/nonexistent/lib.so"), std::string::npos);
  EXPECT_FALSE(library.IsOpen());
}

}  // namespace
}  // namespace tv
