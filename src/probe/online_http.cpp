#include "online.h"

namespace tv {

// Wired to the program's HTTP functions once they are in the build.
std::string HttpOnlineFetch(const std::string&, const std::function<bool()>&) { return {}; }

}  // namespace tv
