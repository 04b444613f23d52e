#include "caught_error.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <typeinfo>

#include "throw_hook.h"

namespace tv {

namespace {

// Recursive: a sink that itself hands an error off on its own thread must not deadlock.
std::recursive_mutex g_sinkMutex;
TCaughtErrorSink g_sink;

std::string Demangle(const char* name) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> text(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                   &std::free);
  return status == 0 && text ? std::string(text.get()) : std::string(name);
}

}  // namespace

TCaughtError CaptureCurrentException() {
  TCaughtError error;
  error.Address = LastThrowAddress();
  const std::type_info* type = abi::__cxa_current_exception_type();
  error.ClassName = type != nullptr ? Demangle(type->name()) : "unknown";
  // Anything else thrown (an int, a pointer, a class of its own) has no text, but its type is
  // known and named above.
  try {
    throw;
  } catch (const std::exception& e) {
    error.Message = e.what();
  } catch (...) {
  }
  return error;
}

void SetCaughtErrorSink(TCaughtErrorSink sink) {
  std::lock_guard lock(g_sinkMutex);
  g_sink = std::move(sink);
}

void HandOffCurrentException() noexcept {
  try {
    TCaughtError error = CaptureCurrentException();
    // The sink runs under the lock, so that removing it waits for a hand-off in progress and
    // nothing is posted to a dispatcher its owner is about to destroy.
    std::lock_guard lock(g_sinkMutex);
    if (g_sink) {
      g_sink(std::move(error));
    } else {
      std::fprintf(stderr, "Unhandled %s: %s\n", error.ClassName.c_str(), error.Message.c_str());
    }
  } catch (...) {
    std::fputs("Unhandled exception while reporting an exception\n", stderr);
  }
}

}  // namespace tv
