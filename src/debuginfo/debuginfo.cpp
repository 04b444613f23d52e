// Names the code at an offset into the running program: module, procedure, source file and line.
// Offsets are relative to the program's load address, as the error handler computes them.

#include <backtrace.h>
#include <cxxabi.h>
#include <link.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/version_note.h"

TARVELIN_VERSION_NOTE("Tarvelin debug information");

namespace {

struct TFrame {
  std::string File;
  int Line = 0;
  std::string Function;
};

std::mutex g_mutex;
backtrace_state* g_state = nullptr;

void IgnoreError(void*, const char*, int) {}

backtrace_state* State() {
  if (g_state == nullptr) g_state = backtrace_create_state(nullptr, 1, IgnoreError, nullptr);
  return g_state;
}

uintptr_t ProgramBase() {
  uintptr_t base = 0;
  // The first object the loader reports is the program itself.
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        *static_cast<uintptr_t*>(data) = info->dlpi_addr;
        return 1;
      },
      &base);
  return base;
}

std::string Demangle(const char* name) {
  if (name == nullptr) return {};
  int status = 0;
  char* text = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  std::string result = status == 0 && text != nullptr ? text : name;
  std::free(text);
  // The parts an optimising compiler splits off or specialises ("[clone .cold]",
  // "[clone .isra.0]") belong to the function the source names.
  if (const size_t clone = result.find(" [clone "); clone != std::string::npos) result.erase(clone);
  return result;
}

// The frame to name: the innermost of an inline chain that lies in our sources rather than in
// a system header, so a throw inside an inlined library template names the line of ours.
bool Resolve(uint32_t mapAddress, TFrame& frame) {
  backtrace_state* state = State();
  if (state == nullptr || mapAddress == 0) return false;
  const uintptr_t pc = ProgramBase() + mapAddress;
  std::vector<TFrame> frames;
  backtrace_pcinfo(
      state, pc,
      [](void* data, uintptr_t, const char* file, int line, const char* function) {
        if (file != nullptr || function != nullptr) {
          static_cast<std::vector<TFrame>*>(data)->push_back(
              {file != nullptr ? file : "", line, Demangle(function)});
        }
        return 0;
      },
      IgnoreError, &frames);
  if (frames.empty()) return false;
  size_t chosen = 0;
  for (size_t i = 0; i < frames.size(); ++i) {
    if (!frames[i].File.empty() && frames[i].File.rfind("/usr/", 0) != 0) {
      chosen = i;
      break;
    }
  }
  frame = frames[chosen];
  // The debug data names a function without its scope; the symbol table gives the full name of
  // the function the code really belongs to (the outermost frame), as the binary tools show it.
  if (chosen + 1 == frames.size()) {
    std::string symbol;
    backtrace_syminfo(
        state, pc,
        [](void* data, uintptr_t, const char* name, uintptr_t, uintptr_t) {
          if (name != nullptr) *static_cast<std::string*>(data) = Demangle(name);
        },
        IgnoreError, &symbol);
    if (!symbol.empty()) frame.Function = symbol;
  }
  return true;
}

std::string UnitName(const std::string& file) {
  std::string name = file.substr(file.find_last_of('/') + 1);
  const size_t dot = name.find_last_of('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// The texts handed out stay valid until the next call on the same thread.
thread_local std::string t_module;
thread_local std::string t_procedure;
thread_local std::string t_unit;

}  // namespace

extern "C" {

[[gnu::visibility("default")]] const char* GetExceptModuleName(uint32_t mapAddress) {
  std::lock_guard lock(g_mutex);
  TFrame frame;
  if (!Resolve(mapAddress, frame)) return nullptr;
  char path[4096];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (n <= 0) return nullptr;
  t_module.assign(path, static_cast<size_t>(n));
  t_module = t_module.substr(t_module.find_last_of('/') + 1);
  return t_module.c_str();
}

[[gnu::visibility("default")]] const char* GetExceptProcedureName(uint32_t mapAddress) {
  std::lock_guard lock(g_mutex);
  TFrame frame;
  if (!Resolve(mapAddress, frame) || frame.Function.empty()) return nullptr;
  t_procedure = frame.Function;
  return t_procedure.c_str();
}

[[gnu::visibility("default")]] int GetExceptLine(uint32_t mapAddress, int32_t* line, const char** unit) {
  std::lock_guard lock(g_mutex);
  TFrame frame;
  if (!Resolve(mapAddress, frame)) return 0;
  if (line != nullptr) *line = frame.Line;
  if (unit != nullptr && !frame.File.empty()) {
    t_unit = UnitName(frame.File);
    *unit = t_unit.c_str();
  }
  return 1;
}

}  // extern "C"
