#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace stuntline::runtime {

/// A bad flag, a bad script line or a file named on the command line that
/// can't be used: the message names it. Exit code 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// `text` as a whole decimal number from `min` to `max` (digits only: no
/// sign, no blanks); throws UsageError naming `what` otherwise.
long long wholeNumber(const std::string& text, const std::string& what, long long min,
                      long long max);

/// What `--version` prints: "stuntline VERSION", the project's version.
std::string versionLine();

/// The game's one command-line parser, GNU-style: `--name VALUE` or
/// `--name=VALUE`; a flag without a value takes none. Each flag's handler
/// runs as the flag is met, in command-line order, so a flag given twice
/// ends with its last value and a handler may throw UsageError to stop the
/// parse. Unknown flags and stray words are errors, as is a missing value.
class CommandLine {
 public:
  CommandLine();
  ~CommandLine();
  CommandLine(const CommandLine&) = delete;
  CommandLine& operator=(const CommandLine&) = delete;

  /// A flag without a value; `names` may give a short spelling too ("-h,--help").
  CommandLine& flag(const std::string& names, std::function<void()> seen);
  /// A flag with a value, any text (an empty one included).
  CommandLine& value(const std::string& name, std::function<void(const std::string&)> take);
  /// A flag with a whole number from `min` to `max`.
  CommandLine& number(const std::string& name, long long min, long long max,
                      std::function<void(long long)> take);

  /// Parses the program's arguments (after its name). Throws UsageError.
  void parse(const std::vector<std::string>& args);

 private:
  struct Parser;
  std::unique_ptr<Parser> parser_;
};

}  // namespace stuntline::runtime
