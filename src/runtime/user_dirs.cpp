/*
 * Picks a per-user base directory from an environment variable or, failing that, a home directory,
 * collecting a note on each value it rejects.
 */
#include "runtime/user_dirs.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace stuntline::runtime {

std::optional<std::string> processEnv(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

std::string accountHome() {
  // The entry sits in storage a later lookup may overwrite, so the directory is returned as a
  // copy.
  const passwd* pw = ::getpwuid(::getuid());
  return pw != nullptr && pw->pw_dir != nullptr ? std::string(pw->pw_dir) : std::string();
}

BaseDir xdgBaseDir(const std::string& variable, std::string_view underHome, const EnvLookup& env,
                   const std::string& account) {
  BaseDir out;
  auto ignored = [&](const std::string& name, const std::string& value) {
    const std::string why = value.empty() ? "is empty" : "is not an absolute path ('" + value + "')";
    if (!out.note.empty()) out.note += "; ";
    out.note += name + " " + why + ", so it is ignored";
  };
  // An absolute value returns before HOME is read, so a bad HOME then goes unmentioned.
  if (const auto v = env(variable)) {
    if (std::filesystem::path(*v).is_absolute()) {
      out.path = *v;
      return out;
    }
    ignored(variable, *v);
  }
  std::filesystem::path home;
  if (const auto h = env("HOME")) {
    if (std::filesystem::path(*h).is_absolute()) home = *h;
    else ignored("HOME", *h);
  }
  if (home.empty() && std::filesystem::path(account).is_absolute()) home = account;
  // With no home, joining would give a relative ".local/share", so the path stays empty.
  if (!home.empty()) out.path = home / underHome;
  return out;
}

}  // namespace stuntline::runtime
