// The user's base directories follow the XDG rules: only absolute values count.
#include <gtest/gtest.h>

#include <map>

#include "runtime/user_dirs.hpp"

namespace stuntline::runtime {
namespace {

TEST(UserDirs, OnlyAbsoluteValuesCountAndTheAccountsHomeIsTheLastResort) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> env;
    std::string account;
    std::string path;
    std::string note;  // part of the note; empty: no note
  };
  // The variable is tried first and used as it stands, then HOME and last the account's home, both
  // with .local/share added. A value that is not absolute is passed over: "saves" gives way to
  // /home/p. If none is left the path is empty.
  const std::vector<Case> cases{
      {"variable set", {{"XDG_DATA_HOME", "/data"}, {"HOME", "/home/p"}}, "/home/a", "/data", ""},
      {"home only", {{"HOME", "/home/p"}}, "/home/a", "/home/p/.local/share", ""},
      {"empty home", {{"HOME", ""}}, "/home/a", "/home/a/.local/share", "HOME is empty"},
      {"relative variable", {{"XDG_DATA_HOME", "saves"}, {"HOME", "/home/p"}}, "/home/a",
       "/home/p/.local/share", "XDG_DATA_HOME is not an absolute path ('saves')"},
      {"empty variable and relative home", {{"XDG_DATA_HOME", ""}, {"HOME", "p"}}, "/home/a",
       "/home/a/.local/share", "HOME is not an absolute path"},
      {"nothing anywhere", {{"HOME", ""}}, "", "", "HOME is empty"},
      {"no account home either", {}, "relative", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Reads the case's map instead of the process environment. An unset variable (nullopt) is kept
    // apart from an empty one, because an empty HOME earns a note and a missing one does not.
    const EnvLookup env = [&](const std::string& name) -> std::optional<std::string> {
      auto it = c.env.find(name);
      if (it == c.env.end()) return std::nullopt;
      return it->second;
    };
    const BaseDir dir = xdgBaseDir("XDG_DATA_HOME", ".local/share", env, c.account);
    EXPECT_EQ(dir.path, std::filesystem::path(c.path));
    // An expected empty note demands silence.
    if (c.note.empty()) EXPECT_EQ(dir.note, "");
    else EXPECT_NE(dir.note.find(c.note), std::string::npos) << dir.note;
  }
}

}  // namespace
}  // namespace stuntline::runtime
