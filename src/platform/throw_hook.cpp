#include "throw_hook.h"

#include <dlfcn.h>
#include <execinfo.h>

#include <cstdlib>
#include <cstring>
#include <typeinfo>

namespace tv {

namespace {

thread_local uintptr_t t_throwAddress = 0;

}  // namespace

uintptr_t LastThrowAddress() { return t_throwAddress; }
void ResetLastThrowAddress() { t_throwAddress = 0; }

#ifdef TARVELIN_THROW_HOOK

bool ThrowHookBuiltIn() { return true; }

namespace {

const void* ProgramBase() {
  static const void* const base = [] {
    Dl_info info{};
    return ::dladdr(reinterpret_cast<void*>(&LastThrowAddress), &info) != 0 ? info.dli_fbase : nullptr;
  }();
  return base;
}

[[gnu::noinline]] void RecordThrow() {
  void* frames[48];
  const int count = ::backtrace(frames, 48);
  t_throwAddress = 0;
  // Our own frames come first: this function and the throw hook. How many there are depends on
  // who unwinds (a sanitizer replaces backtrace), so look for the hook by its exported name.
  int first = 2;
  for (int i = 0; i < count && i < 4; ++i) {
    Dl_info info{};
    if (::dladdr(frames[i], &info) != 0 && info.dli_sname != nullptr &&
        std::strcmp(info.dli_sname, "__cxa_throw") == 0 && info.dli_fbase == ProgramBase()) {
      first = i + 1;
      break;
    }
  }
  for (int i = first; i < count; ++i) {
    Dl_info info{};
    if (::dladdr(frames[i], &info) != 0 && info.dli_fbase == ProgramBase()) {
      t_throwAddress = reinterpret_cast<uintptr_t>(frames[i]) - 1;
      return;
    }
  }
}

}  // namespace

}  // namespace tv

using TCxaThrow = void (*)(void*, std::type_info*, void (*)(void*));

// Every throw of the process passes here first (this definition in the executable takes the
// place of the runtime's), then goes on to the runtime's own.
extern "C" [[noreturn]] void __cxa_throw(void* object, std::type_info* type, void (*destroy)(void*)) {
  static const auto real = reinterpret_cast<TCxaThrow>(::dlsym(RTLD_NEXT, "__cxa_throw"));
  if (real == nullptr) std::abort();
  tv::RecordThrow();
  real(object, type, destroy);
  std::abort();
}

#else

bool ThrowHookBuiltIn() { return false; }

}  // namespace tv

#endif
