#pragma once

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/headless/driver.hpp"
#include "shell/game_main.hpp"

namespace stuntline::testing {

inline std::filesystem::path assetDir() { return STUNTLINE_TEST_ASSET_DIR; }

inline runtime::AppFactory gameFactory() {
  return [](runtime::Platform& p) { return std::make_unique<shell::GameMain>(p); };
}

/// The whole game on the headless runtime, with its trace collected.
class HeadlessGame {
 public:
  explicit HeadlessGame(runtime::headless::Options options = {}) {
    options.assetDir = assetDir();
    runtime_ = std::make_unique<runtime::headless::HeadlessRuntime>(options, gameFactory(), out_);
    runtime_->boot();
  }
  // The runtime writes to out_, so the game never moves.
  HeadlessGame(const HeadlessGame&) = delete;
  HeadlessGame& operator=(const HeadlessGame&) = delete;

  /// Runs script lines, as the driver would read them.
  void run(const std::string& script) {
    std::istringstream in(script);
    for (const auto& c : runtime::headless::parseScript(in, "test")) runtime_->run(c);
  }
  runtime::headless::HeadlessRuntime& rt() { return *runtime_; }
  shell::GameMain& game() { return static_cast<shell::GameMain&>(runtime_->app()); }
  const std::string& label() { return game().screenLabel(); }

  /// The trace so far, and then forgets it.
  std::vector<std::string> take() {
    std::vector<std::string> lines;
    std::istringstream in(out_.str());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    out_.str("");
    return lines;
  }
  /// The screens entered in the trace so far ("T screen X" lines), forgetting the trace.
  std::vector<std::string> screens() {
    std::vector<std::string> out;
    for (const auto& line : take()) {
      auto pos = line.find(" screen ");
      if (pos != std::string::npos) out.push_back(line.substr(0, pos) + " " + line.substr(pos + 8));
    }
    return out;
  }
  bool visible(const std::string& name) {
    auto* n = runtime_->stage().screen()->find(name);
    return n != nullptr && n->shownOnStage();
  }

 private:
  std::ostringstream out_;
  std::unique_ptr<runtime::headless::HeadlessRuntime> runtime_;
};

/// Runs the driver in-process as `stuntline --headless ARGS` with `script` on standard input.
struct DriverRun {
  int code;
  std::string out;
  std::string err;
};
inline DriverRun runDriver(std::vector<std::string> args, const std::string& script = "") {
  args.insert(args.begin(), "--headless");
  std::istringstream in(script);
  std::ostringstream out, err;
  int code = runtime::headless::runHeadless(args, assetDir(), gameFactory(), in, out, err);
  return {code, out.str(), err.str()};
}

}  // namespace stuntline::testing
