/*
 * Wraps one dlopen handle. Open replaces it, Symbol reads from it, and Close or destruction
 * releases it; a moved-from object holds null.
 */
#include "dynamic_library.h"

#include <dlfcn.h>

namespace tv {

TDynamicLibrary& TDynamicLibrary::operator=(TDynamicLibrary&& other) noexcept {
  if (this != &other) {
    // The library held so far is released before this object takes the other's handle.
    Close();
    handle_ = other.handle_;
    other.handle_ = nullptr;
  }
  return *this;
}

bool TDynamicLibrary::Open(const std::string& path, std::string* error) {
  // The previous library is closed first, so a failed Open leaves nothing open.
  Close();
  if (path.empty() || path.front() != '/') {
    if (error != nullptr) *error = "not an absolute path";
    return false;
  }
  handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr && error != nullptr) {
    const char* reason = ::dlerror();
    *error = reason != nullptr ? reason : "unknown error";
  }
  return handle_ != nullptr;
}

void* TDynamicLibrary::Symbol(const char* name) const {
  return handle_ != nullptr ? ::dlsym(handle_, name) : nullptr;
}

void TDynamicLibrary::Close() {
  if (handle_ != nullptr) ::dlclose(handle_);
  handle_ = nullptr;
}

}  // namespace tv
