#pragma once
// A shared object loaded at run time by absolute path (dlopen with RTLD_NOW | RTLD_LOCAL), its
// symbols looked up by name, and unloaded when the object goes.

#include <string>

namespace tv {

class TDynamicLibrary {
 public:
  TDynamicLibrary() = default;
  ~TDynamicLibrary() { Close(); }
  TDynamicLibrary(const TDynamicLibrary&) = delete;
  TDynamicLibrary& operator=(const TDynamicLibrary&) = delete;
  TDynamicLibrary(TDynamicLibrary&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
  TDynamicLibrary& operator=(TDynamicLibrary&& other) noexcept;

  // False with the loader's reason in *error when the file cannot be loaded; a relative path is
  // refused, so the search path never picks a library from elsewhere.
  bool Open(const std::string& path, std::string* error = nullptr);
  bool IsOpen() const { return handle_ != nullptr; }
  // Null when the library does not export the name.
  void* Symbol(const char* name) const;
  void Close();

 private:
  void* handle_ = nullptr;
};

}  // namespace tv
