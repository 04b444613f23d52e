#pragma once
// How the file functions report a failure: std::system_error with the errno and `what "name"`.

#include <string>
#include <system_error>

namespace tv {

[[noreturn]] inline void ThrowFileError(int err, const std::string& what, const std::string& name) {
  throw std::system_error(err, std::generic_category(), what + " \"" + name + "\"");
}

}  // namespace tv
