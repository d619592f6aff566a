#include "runtime/command_line.hpp"

#include <CLI/CLI.hpp>
#include <algorithm>

namespace stuntline::runtime {

std::string versionLine() { return std::string("stuntline ") + STUNTLINE_VERSION; }

long long wholeNumber(const std::string& text, const std::string& what, long long min,
                      long long max) {
  bool digits = !text.empty() && text.size() <= 18;
  for (char c : text) digits = digits && c >= '0' && c <= '9';
  if (!digits) throw UsageError(what + ": expected a whole number, got '" + text + "'");
  const long long v = std::stoll(text);
  if (v < min || v > max)
    throw UsageError(what + ": " + text + " is outside " + std::to_string(min) + " to " +
                     std::to_string(max));
  return v;
}

struct CommandLine::Parser {
  CLI::App app;
  std::vector<std::string> names;  // every flag's long name, for CLI11's messages
};

CommandLine::CommandLine() : parser_(std::make_unique<Parser>()) {
  parser_->app.set_help_flag();  // the game prints its own usage
  parser_->app.allow_extras();   // and says itself what it does not know
}

CommandLine::~CommandLine() = default;

CommandLine& CommandLine::flag(const std::string& names, std::function<void()> seen) {
  // `--flag=value` is refused rather than read as on/off.
  parser_->app.add_flag_callback(names, std::move(seen))
      ->trigger_on_parse()
      ->disable_flag_override();
  return *this;
}

CommandLine& CommandLine::value(const std::string& name,
                                std::function<void(const std::string&)> take) {
  parser_->app.add_option_function<std::string>(name, std::move(take))->trigger_on_parse();
  parser_->names.push_back(name);
  return *this;
}

CommandLine& CommandLine::number(const std::string& name, long long min, long long max,
                                 std::function<void(long long)> take) {
  return value(name, [name, min, max, take = std::move(take)](const std::string& text) {
    take(wholeNumber(text, name, min, max));
  });
}

void CommandLine::parse(const std::vector<std::string>& args) {
  CLI::App& app = parser_->app;
  app.clear();
  // CLI11 takes the arguments last first.
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::ParseError& e) {
    // The only parse errors left with extras allowed: a value missing after
    // a flag ("--seed: 1 required TEXT missing"), or one given to a flag
    // that takes none ("drive was given a disallowed flag override").
    const std::string what = e.what();
    const std::string::size_type colon = what.find(':');
    if (colon != std::string::npos && std::find(parser_->names.begin(), parser_->names.end(),
                                                what.substr(0, colon)) != parser_->names.end())
      throw UsageError("flag " + what.substr(0, colon) + " needs a value");
    const std::string::size_type given = what.find(" was given a disallowed flag override");
    if (given != std::string::npos)
      throw UsageError("flag --" + what.substr(0, given) + " takes no value");
    throw UsageError(what);
  }
  const std::vector<std::string> rest = app.remaining();
  if (!rest.empty()) {
    const std::string& first = rest.front();
    // "--name=value" of a flag nobody knows: the flag is what is unknown.
    const std::string name = first.rfind("--", 0) == 0 ? first.substr(0, first.find('=')) : first;
    throw UsageError("unknown flag '" + name + "'");
  }
}

}  // namespace stuntline::runtime
