#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace stuntline::runtime {

/// Reads an environment variable: nothing when it is unset.
using EnvLookup = std::function<std::optional<std::string>(const std::string& name)>;

/// The process's own environment.
std::optional<std::string> processEnv(const std::string& name);

/// The home directory of the account running the game, from the password
/// database; empty when it has none.
std::string accountHome();

/// One of the user's base directories as the XDG rules give it.
struct BaseDir {
  std::filesystem::path path;  ///< empty when there is no home to put it under
  std::string note;            ///< why a variable set to a useless value was ignored, or empty
};

/// The directory `variable` (e.g. XDG_DATA_HOME) names when it holds an
/// absolute path, else `underHome` (e.g. ".local/share") in the home
/// directory: $HOME when absolute, else `account`. Empty or relative values
/// are ignored as the XDG rules say, so the game never writes at the root of
/// the file system or wherever it happened to be started.
BaseDir xdgBaseDir(const std::string& variable, std::string_view underHome, const EnvLookup& env,
                   const std::string& account);

}  // namespace stuntline::runtime
