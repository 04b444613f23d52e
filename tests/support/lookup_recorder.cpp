// Preloaded into a program a test starts (LD_PRELOAD), it notes every name the program asks the
// system resolver for and every TCP or UDP peer it connects to, one line each, in the file named
// by TARVELIN_LOOKUP_LOG, and then lets the call go on as usual. It sees what no fake inside the
// program could: lookups and connections made by the HTTP library's own threads.
//
//   lookup <name>
//   connect <address> <port>
//
// Target: tarvelin_test_lookup_recorder (tests/support/CMakeLists.txt).

#include <arpa/inet.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

template <typename F>
F Next(const char* name) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

// One write per line, so lines from several threads never mix.
void Note(const std::string& line) {
  const char* path = std::getenv("TARVELIN_LOOKUP_LOG");
  if (path == nullptr || *path == '\0') return;
  const int saved = errno;
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd >= 0) {
    const std::string text = line + "\n";
    [[maybe_unused]] const ssize_t written = ::write(fd, text.data(), text.size());
    ::close(fd);
  }
  errno = saved;
}

void NoteLookup(const char* name) { Note(std::string("lookup ") + (name ? name : "(none)")); }

}  // namespace

extern "C" {

int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints, struct addrinfo** res) {
  using F = int (*)(const char*, const char*, const struct addrinfo*, struct addrinfo**);
  static const F next = Next<F>("getaddrinfo");
  if (node != nullptr) NoteLookup(node);
  return next(node, service, hints, res);
}

struct hostent* gethostbyname(const char* name) {
  using F = struct hostent* (*)(const char*);
  static const F next = Next<F>("gethostbyname");
  NoteLookup(name);
  return next(name);
}

struct hostent* gethostbyname2(const char* name, int af) {
  using F = struct hostent* (*)(const char*, int);
  static const F next = Next<F>("gethostbyname2");
  NoteLookup(name);
  return next(name, af);
}

int gethostbyname_r(const char* name, struct hostent* ret, char* buf, size_t buflen, struct hostent** result,
                    int* h_errnop) {
  using F = int (*)(const char*, struct hostent*, char*, size_t, struct hostent**, int*);
  static const F next = Next<F>("gethostbyname_r");
  NoteLookup(name);
  return next(name, ret, buf, buflen, result, h_errnop);
}

int gethostbyname2_r(const char* name, int af, struct hostent* ret, char* buf, size_t buflen,
                     struct hostent** result, int* h_errnop) {
  using F = int (*)(const char*, int, struct hostent*, char*, size_t, struct hostent**, int*);
  static const F next = Next<F>("gethostbyname2_r");
  NoteLookup(name);
  return next(name, af, ret, buf, buflen, result, h_errnop);
}

int connect(int fd, const struct sockaddr* addr, socklen_t len) {
  using F = int (*)(int, const struct sockaddr*, socklen_t);
  static const F next = Next<F>("connect");
  char text[INET6_ADDRSTRLEN] = "";
  if (addr != nullptr && addr->sa_family == AF_INET && len >= sizeof(sockaddr_in)) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(addr);
    ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
    Note(std::string("connect ") + text + " " + std::to_string(ntohs(in->sin_port)));
  } else if (addr != nullptr && addr->sa_family == AF_INET6 && len >= sizeof(sockaddr_in6)) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(addr);
    ::inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
    Note(std::string("connect ") + text + " " + std::to_string(ntohs(in6->sin6_port)));
  }
  return next(fd, addr, len);
}

}  // extern "C"
