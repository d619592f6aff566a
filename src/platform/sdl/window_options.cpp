#include "platform/sdl/window_options.hpp"

#include "platform/runtime_names.hpp"

namespace stuntline::platform::sdl {

namespace {

long long wholeNumber(const std::string& text, const std::string& flag, long long min,
                      long long max) {
  bool digits = !text.empty() && text.size() <= 18;
  for (char c : text) digits = digits && c >= '0' && c <= '9';
  if (!digits) throw UsageError(flag + ": expected a whole number, got '" + text + "'");
  const long long v = std::stoll(text);
  if (v < min || v > max)
    throw UsageError(flag + ": " + text + " is outside " + std::to_string(min) + " to " +
                     std::to_string(max));
  return v;
}

}  // namespace

const char* windowUsage() {
  return "usage: stuntline [--fps N] [--seed N] [--arch NAME] [--data-dir DIR]\n"
         "                 [--config-dir DIR] [--picture fill|keep]\n"
         "                 [--window WIDTHxHEIGHT] [--demo-ads] [--timings]\n"
         "                 [--capture FILE.png --capture-at MS]\n"
         "       stuntline --screenshot FILE.png --screen LABEL [--level N]\n"
         "                 [--vehicle bike|truck] [--frames K] [--drive] [--paused]\n"
         "                 [--window WxH] [--picture fill|keep]\n"
         "       stuntline --headless [--script FILE] [--data-dir DIR] [--config-dir DIR]\n"
         "                 [--arch NAME] [--ads supported|unsupported|failing] [--seed N]\n"
         "                 [--fps N] [--extras] [--haptics]\n"
         "       stuntline --headless --autoplay --level all|N[,N...]\n"
         "                 --vehicle all|bike|truck[,...]\n"
         "                 [--data-dir DIR] [--seed N]\n"
         "\n"
         "  --fps N            logic ticks per second (default 30)\n"
         "  --seed N           seed of the random numbers (default: from the clock)\n"
         "  --arch NAME        processor architecture the game is told it runs on\n"
         "  --data-dir DIR     where saved progress is kept (default: the user's data directory)\n"
         "  --config-dir DIR   where the settings are kept (default: $XDG_CONFIG_HOME/stuntline)\n"
         "  --picture FIT      fill (stretch to the window) or keep (keep proportions) for\n"
         "                     this run, whatever the settings say\n"
         "  --window WxH       initial window size in pixels\n"
         "  --demo-ads         show placeholder adverts where the game places adverts\n"
         "  --timings          say on standard error when the first frame was presented\n"
         "                     and, at the end, how many frames were presented\n"
         "  --capture FILE     write a PNG of the window once the game clock reaches\n"
         "  --capture-at MS    MS milliseconds, then quit\n"
         "  --screenshot FILE  draw one screen offscreen (no display needed) to a PNG and quit:\n"
         "  --screen LABEL     the screen's label (play, test, selectl, level3, test3, gwwin, -),\n"
         "                     entered as play reaches it (a win screen after a real finish)\n"
         "  --level N          the level select with levels 1 to N open\n"
         "  --vehicle V        bike (default) or truck\n"
         "  --frames K         frames run on the screen first (default 45; opening screen 10)\n"
         "  --drive            on a level screen, the built-in driver plays those frames\n"
         "  --paused           on a level screen, pause the level after them\n"
         "\n"
         "  --headless         no window and no sound, on simulated time: a replay script from\n"
         "                     FILE or standard input prints a trace (see the README)\n"
         "  --autoplay         the built-in driver plays each level given with each vehicle,\n"
         "                     one JSON line each, level by level\n"
         "\n"
         "Keys: arrows or W A S D drive, P pauses and resumes a level (so does a gamepad's\n"
         "start), F11 switches to and from full screen, Escape is back (and pauses a level).\n";
}

WindowOptions parseWindowOptions(const std::vector<std::string>& args) {
  WindowOptions o;
  bool captureAtGiven = false;
  bool vehicleGiven = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw UsageError("flag " + a + " needs a value");
      return args[++i];
    };
    if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--demo-ads") {
      o.demoAds = true;
    } else if (a == "--timings") {
      o.timings = true;
    } else if (a == "--fps") {
      o.fps = static_cast<int>(wholeNumber(value(), a, 1, 1000));
    } else if (a == "--seed") {
      o.seed = static_cast<std::uint64_t>(wholeNumber(value(), a, 0, 999999999999999999LL));
    } else if (a == "--arch") {
      o.arch = value();
      if (o.arch.empty()) throw UsageError("--arch: empty name");
    } else if (a == "--data-dir") {
      const std::string& v = value();
      if (v.empty()) throw UsageError("--data-dir: empty directory name");
      o.dataDir = v;
    } else if (a == "--config-dir") {
      const std::string& v = value();
      if (v.empty()) throw UsageError("--config-dir: empty directory name");
      o.configDir = v;
    } else if (a == "--picture") {
      const std::string& v = value();
      if (v != "fill" && v != "keep")
        throw UsageError("--picture: expected fill or keep, got '" + v + "'");
      o.keepProportions = v == "keep";
    } else if (a == "--window") {
      const std::string& v = value();
      const auto x = v.find('x');
      if (x == std::string::npos)
        throw UsageError("--window: expected WIDTHxHEIGHT, got '" + v + "'");
      o.windowWidth = static_cast<int>(wholeNumber(v.substr(0, x), "--window width", 80, 16384));
      o.windowHeight = static_cast<int>(wholeNumber(v.substr(x + 1), "--window height", 48, 16384));
    } else if (a == "--capture") {
      const std::string& v = value();
      if (v.empty()) throw UsageError("--capture: empty file name");
      o.capture = v;
    } else if (a == "--capture-at") {
      o.captureAtMs = wholeNumber(value(), a, 0, 24LL * 3600 * 1000);
      captureAtGiven = true;
    } else if (a == "--screenshot") {
      const std::string& v = value();
      if (v.empty()) throw UsageError("--screenshot: empty file name");
      o.screenshot = v;
    } else if (a == "--screen") {
      o.screen = value();
      if (o.screen.empty()) throw UsageError("--screen: empty label (the opening screen is '-')");
    } else if (a == "--level") {
      o.level = static_cast<int>(wholeNumber(value(), a, 1, 10));
    } else if (a == "--vehicle") {
      const std::string& v = value();
      if (v != "bike" && v != "truck")
        throw UsageError("--vehicle: expected bike or truck, got '" + v + "'");
      o.truck = v == "truck";
      vehicleGiven = true;
    } else if (a == "--drive") {
      o.drive = true;
    } else if (a == "--paused") {
      o.paused = true;
    } else if (a == "--frames") {
      o.frames = static_cast<int>(wholeNumber(value(), a, 0, 100000));
    } else {
      throw UsageError("unknown flag '" + a + "'");
    }
  }
  if (o.screenshot && o.screen.empty()) throw UsageError("--screenshot needs --screen LABEL");
  if (!o.screenshot &&
      (!o.screen.empty() || o.level != 0 || vehicleGiven || o.frames || o.drive || o.paused))
    throw UsageError(
        "--screen, --level, --vehicle, --frames, --drive and --paused go with --screenshot FILE");
  if (o.screenshot && o.capture)
    throw UsageError("--screenshot and --capture can't be used together");
  // Placeholder adverts come and go in real time; a screenshot runs on the game clock alone.
  if (o.screenshot && o.demoAds)
    throw UsageError("--demo-ads can't be used with --screenshot (use --capture)");
  if (o.capture && !captureAtGiven) throw UsageError("--capture needs --capture-at MS");
  if (!o.capture && captureAtGiven) throw UsageError("--capture-at goes with --capture FILE");
  return o;
}

}  // namespace stuntline::platform::sdl
