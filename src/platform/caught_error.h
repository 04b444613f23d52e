#pragma once
// An exception caught somewhere in the program, as plain values that can cross threads, and the
// hand-off that brings what a worker thread catches to the error handler on the main thread.
//
// A worker body ends with
//   catch (...) { tv::HandOffCurrentException(); }
// The error handler installs the sink while it is active (it posts to the main thread); with no
// sink installed the error is written to standard error, so it never vanishes silently.

#include <cstdint>
#include <functional>
#include <string>

namespace tv {

struct TCaughtError {
  std::string Message;    // what() of a standard exception; empty for anything else
  std::string ClassName;  // the demangled type ("std::out_of_range", "int"); "unknown" when not known
  uintptr_t Address = 0;  // where it was thrown (throw_hook.h); 0 when not known
};

// Only inside a catch block: the exception being handled, with the throw address recorded on
// the calling thread.
TCaughtError CaptureCurrentException();

using TCaughtErrorSink = std::function<void(TCaughtError)>;
// Thread-safe. An empty sink removes it.
void SetCaughtErrorSink(TCaughtErrorSink sink);
// Only inside a catch block, any thread: captures the exception and hands it to the sink.
// Never throws.
void HandOffCurrentException() noexcept;

}  // namespace tv
