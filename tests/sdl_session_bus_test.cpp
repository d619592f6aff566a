// Where no session bus can be found, the game's start switches the bus off
// for SDL rather than let the bus library fork a search that must fail; where
// one may be found, by any of the library's ways, it is left to find it.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "platform/sdl/session_bus.hpp"

namespace stuntline::platform::sdl {
namespace {

TEST(SessionBusFindable, OnlyWhenNoWayOfTheBusLibrariesCanFindOne) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    std::set<std::string> sockets, programs;
    bool findable;
  } cases[] = {
      {"nothing at all", {{"PATH", "/usr/local/bin:/bin"}}, {}, {}, false},
      {"an address named", {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nowhere"}}, {}, {}, true},
      {"the runtime directory's bus",
       {{"XDG_RUNTIME_DIR", "/run/user/7"}},
       {"/run/user/7/bus"},
       {},
       true},
      {"a runtime directory without a bus", {{"XDG_RUNTIME_DIR", "/run/user/7"}}, {}, {}, false},
      {"a relative runtime directory", {{"XDG_RUNTIME_DIR", "run"}}, {"run/bus"}, {}, false},
      {"dbus-launch where the library looks first", {}, {}, {"/usr/bin/dbus-launch"}, true},
      {"dbus-launch on the search path",
       {{"PATH", "/opt/a:/opt/b"}},
       {},
       {"/opt/b/dbus-launch"},
       true},
      {"an empty search path entry is the current directory",
       {{"PATH", "/opt/a::/opt/b"}},
       {},
       {"./dbus-launch"},
       true},
      {"dbus-launch elsewhere", {{"PATH", "/opt/a"}}, {}, {"/opt/c/dbus-launch"}, false},
  };
  for (const Case& c : cases) {
    const auto env = [&](const std::string& name) -> std::optional<std::string> {
      const auto it = c.env.find(name);
      if (it == c.env.end()) return std::nullopt;
      return it->second;
    };
    const auto isSocket = [&](const std::string& p) { return c.sockets.count(p) != 0; };
    const auto isProgram = [&](const std::string& p) { return c.programs.count(p) != 0; };
    EXPECT_EQ(sessionBusFindable(env, isSocket, isProgram), c.findable) << c.name;
  }
}

}  // namespace
}  // namespace stuntline::platform::sdl
