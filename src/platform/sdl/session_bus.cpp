/*
 * Keeps the D-Bus library from waiting on a session bus that never replies, or from searching for
 * one that cannot be found, by setting DBUS_SESSION_BUS_ADDRESS to "disabled:". One function
 * probes the bus socket and changes the variable for good; NoHopelessBusSearch changes it only for
 * its own lifetime. Both alter the process environment, so they must run while no other thread is
 * using it. On other systems neither does anything.
 */
#include "platform/sdl/session_bus.hpp"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>

#if defined(__unix__) && !defined(__EMSCRIPTEN__)
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/runtime_names.hpp"
#endif

namespace stuntline::platform::sdl {

#if defined(__unix__) && !defined(__EMSCRIPTEN__)

namespace {

/// An address value with its %xx escapes undone.
std::string unescape(std::string_view v) {
  std::string out;
  for (std::size_t i = 0; i < v.size(); ++i) {
    // An escape needs two characters after the '%'; a cut-off one is copied as it stands. "a%20b"
    // becomes "a b".
    if (v[i] == '%' && i + 2 < v.size()) {
      out.push_back(
          static_cast<char>(std::strtol(std::string(v.substr(i + 1, 2)).c_str(), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(v[i]);
    }
  }
  return out;
}

/// The socket of the first unix entry of a bus address: a path, or an
/// abstract name (with `abstract` set). Empty when there is none.
std::string unixSocket(std::string_view address, bool& abstract) {
  // Entries are separated by ';' and their key=value pairs by ','.
  // "tcp:host=x;unix:abstract=/tmp/b,guid=1" skips the tcp entry and gives "/tmp/b" with
  // `abstract` true. A unix entry with neither key falls through to the next entry.
  while (!address.empty()) {
    const auto end = address.find(';');
    std::string_view entry = address.substr(0, end);
    address = end == std::string_view::npos ? std::string_view() : address.substr(end + 1);
    if (entry.rfind("unix:", 0) != 0) continue;
    entry.remove_prefix(5);
    while (!entry.empty()) {
      const auto comma = entry.find(',');
      const std::string_view pair = entry.substr(0, comma);
      entry = comma == std::string_view::npos ? std::string_view() : entry.substr(comma + 1);
      for (const char* key : {"path=", "abstract="}) {
        if (pair.rfind(key, 0) != 0) continue;
        abstract = key[0] == 'a';
        return unescape(pair.substr(std::strlen(key)));
      }
    }
  }
  return {};
}

/// Whether something answers the bus's greeting on `fd` before `deadlineMs`.
bool answers(int fd, int waitMs) {
  char greeting[64];
  const unsigned uid = ::getuid();
  std::string hex;
  // The EXTERNAL mechanism takes the user id as decimal digits, each written as the hex of its
  // character: 1000 becomes "31303030".
  for (char c : std::to_string(uid)) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", static_cast<unsigned char>(c));
    hex += two;
  }
  // The protocol starts with a NUL byte, so the length must come from `n`; strlen would give 0.
  const int n =
      std::snprintf(greeting, sizeof greeting, "%cAUTH EXTERNAL %s\r\n", '\0', hex.c_str());
  pollfd p{fd, POLLOUT, 0};
  // On a non-blocking socket, becoming writable only means that the connection attempt has ended;
  // SO_ERROR then tells whether it succeeded. This wait and the one for the reply each get the
  // full `waitMs`.
  if (::poll(&p, 1, waitMs) != 1 || (p.revents & POLLOUT) == 0) return false;
  int error = 0;
  socklen_t length = sizeof error;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
    return true;  // refused: the bus library fails at once too
  if (::send(fd, greeting, static_cast<std::size_t>(n), MSG_NOSIGNAL) != n) return true;
  p = {fd, POLLIN, 0};
  if (::poll(&p, 1, waitMs) != 1) return false;
  char reply[64];
  // Zero bytes, meaning the peer closed the connection, also counts as an answer, since a client
  // would not be left waiting.
  return ::recv(fd, reply, sizeof reply, 0) >= 0;
}

}  // namespace

// Returns a message only when the bus was switched off; an empty string means that the environment
// is unchanged.
std::string leaveSilentSessionBus(std::chrono::milliseconds patience) {
  std::string address;
  if (const char* a = std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
    address = a;
  } else if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
             runtime != nullptr && *runtime == '/') {
    // The bus library's own default when no address is given.
    const std::string bus = std::string(runtime) + "/bus";
    struct stat st {};
    if (::stat(bus.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) address = "unix:path=" + bus;
  }
  bool abstract = false;
  const std::string name = unixSocket(address, abstract);
  // The limit leaves a byte for the NUL that ends a path or comes before an abstract name.
  if (name.empty() || name.size() >= sizeof(sockaddr_un{}.sun_path) - 1) return {};
  sockaddr_un where{};
  where.sun_family = AF_UNIX;
  socklen_t length = 0;
  if (abstract) {
    // The first byte stays zero, which marks the name as abstract.
    std::memcpy(where.sun_path + 1, name.data(), name.size());
    // An abstract name is ended by the length alone; passing the whole struct would make the
    // trailing zeros part of the name.
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  } else {
    std::memcpy(where.sun_path, name.data(), name.size());
    length = static_cast<socklen_t>(sizeof where);
  }
  // Non-blocking, so that connect itself cannot hang; the waiting is done by the polls in
  // answers().
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return {};
  bool silent = false;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&where), length) == 0 ||
      errno == EINPROGRESS || errno == EAGAIN)
    silent = !answers(fd, static_cast<int>(patience.count()));
  ::close(fd);
  if (!silent) return {};
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
  return "the session message bus (" + address + ") does not answer; going on without it";
}

namespace {

bool isSocketFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

bool isProgramFile(const std::string& path) {
  struct stat st {};
  // The regular-file test matters because X_OK also succeeds for a directory that can be searched.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

NoHopelessBusSearch::NoHopelessBusSearch() {
  if (sessionBusFindable(processEnv, isSocketFile, isProgramFile)) return;
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
  // Reached only when the lookup found no address, so unsetting the variable in the destructor
  // brings back the earlier state.
  set_ = true;
}

NoHopelessBusSearch::~NoHopelessBusSearch() {
  if (set_) ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

#else

std::string leaveSilentSessionBus(std::chrono::milliseconds) { return {}; }

NoHopelessBusSearch::NoHopelessBusSearch() = default;
NoHopelessBusSearch::~NoHopelessBusSearch() = default;

#endif

bool sessionBusFindable(const EnvLookup& env,
                        const std::function<bool(const std::string&)>& isSocket,
                        const std::function<bool(const std::string&)>& isProgram) {
  // Any address that is set counts as findable, even "disabled:", so a choice already made is left
  // alone.
  if (env("DBUS_SESSION_BUS_ADDRESS")) return true;
  if (const auto runtime = env("XDG_RUNTIME_DIR");
      runtime && !runtime->empty() && (*runtime)[0] == '/' && isSocket(*runtime + "/bus"))
    return true;
  // The bus library's own place for the program first, then the search path.
  if (isProgram("/usr/bin/dbus-launch")) return true;
  const std::string path = env("PATH").value_or("");
  std::size_t from = 0;
  // `<=` lets an empty last entry be seen: for "/bin:" the second round starts at 5, the size, and
  // yields an empty entry. The step to `end + 1` then ends the loop.
  while (from <= path.size()) {
    const std::size_t end = std::min(path.find(':', from), path.size());
    const std::string dir = path.substr(from, end - from);
    // An empty entry is the current directory, as for any program search.
    if (isProgram((dir.empty() ? std::string(".") : dir) + "/dbus-launch")) return true;
    from = end + 1;
  }
  return false;
}

}  // namespace stuntline::platform::sdl
