/*
 * Holds the usage text and turns the command line into a WindowOptions. Parsing has two stages: a
 * handler registered for each flag checks and stores its own value, then, once the whole line is
 * read, the combinations are checked, which no single handler could judge. Because of that split,
 * the combination checks do not depend on the order in which the flags were typed. A value or
 * combination that is refused ends in a UsageError.
 */
#include "platform/sdl/window_options.hpp"

#include "platform/runtime_names.hpp"

namespace stuntline::platform::sdl {

// The text is one string literal, so the pointer stays valid for the whole run and must not be
// freed. It also covers modes such as --headless and --encode-course, whose flags
// parseWindowOptions does not register. The defaults it names are written by hand: the 30 of --fps
// repeats the initial value in WindowOptions, so the two have to change together.
const char* windowUsage() {
  return "usage: stuntline [--fps N] [--seed N] [--arch NAME] [--data-dir DIR]\n"
         "                 [--config-dir DIR] [--picture fill|keep]\n"
         "                 [--window WIDTHxHEIGHT] [--demo-ads] [--timings]\n"
         "                 [--capture FILE.png --capture-at MS]\n"
         "                 [--course FILE | --course-link TEXT] [--vehicle bike|truck]\n"
         "       stuntline --encode-course FILE\n"
         "       stuntline --screenshot FILE.png --screen LABEL [--level N]\n"
         "                 [--vehicle bike|truck] [--frames K] [--drive] [--paused] [--ghost]\n"
         "                 [--window WxH] [--picture fill|keep]\n"
         "       stuntline --headless [--script FILE] [--data-dir DIR] [--config-dir DIR]\n"
         "                 [--arch NAME] [--ads supported|unsupported|failing] [--seed N]\n"
         "                 [--fps N] [--extras] [--ride-extras] [--haptics]\n"
         "       stuntline --headless --autoplay --level all|N[,N...]\n"
         "                 --vehicle all|bike|truck[,...]\n"
         "                 [--data-dir DIR] [--seed N]\n"
         "       stuntline --version\n"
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
         "  --course FILE      ride a course file (made in the editor) after the start-up\n"
         "  --course-link TEXT ride the course of a link (its text, or an address ending\n"
         "                     in #course=TEXT)\n"
         "  --encode-course FILE  print the link text of a course file and exit\n"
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
         "  --ghost            on a level or win screen, the built-in driver finishes the level\n"
         "                     once first, so its best run and ghost are there\n"
         "\n"
         "  --version          print the version and exit\n"
         "\n"
         "  --headless         no window and no sound, on simulated time: a replay script from\n"
         "                     FILE or standard input prints a trace (stuntline --headless\n"
         "                     --help describes its flags)\n"
         "  --autoplay         the built-in driver plays each level given with each vehicle,\n"
         "                     one JSON line each, level by level\n"
         "\n"
         "Flags take their value as the next word or after =, as in --window=1024x600.\n"
         "\n"
         "Keys: arrows or W A S D drive, P pauses and resumes a level, F11 switches to and\n"
         "from full screen, Escape is back (and pauses a level).\n"
         "Gamepad: A or the right trigger drives forward, B or the left trigger pushes back,\n"
         "the left stick or the d-pad tilts; start pauses a level (elsewhere it is back),\n"
         "back is Escape.\n";
}

// The handlers write through references into the locals declared here, so the parser must run
// before this function returns, and the checks after it read what the handlers left. Fields whose
// flag was not given keep the initial values of WindowOptions.
WindowOptions parseWindowOptions(const std::vector<std::string>& args) {
  WindowOptions o;
  // These two remember that a flag was given where the stored value cannot tell: 0 is both the
  // initial captureAtMs and a time one may ask for, and --vehicle bike leaves truck false, just as
  // no flag does.
  bool captureAtGiven = false;
  bool vehicleGiven = false;
  // Wraps a handler so that an empty value, as in --arch=, is refused before it is stored. For
  // several fields empty means "not given", so letting one through would quietly select the
  // default. The returned lambda copies flag, what and store because it outlives this call; the
  // store handlers themselves still refer to the options above.
  auto nonEmpty = [](const std::string& flag, const char* what, auto store) {
    return [flag, what, store](const std::string& v) {
      if (v.empty()) throw UsageError(flag + ": " + what);
      store(v);
    };
  };
  runtime::CommandLine flags;
  flags.flag("-h,--help", [&] { o.help = true; })
      .flag("--version", [&] { o.version = true; })
      .flag("--demo-ads", [&] { o.demoAds = true; })
      .flag("--timings", [&] { o.timings = true; })
      .number("--fps", 1, 1000, [&](long long v) { o.fps = static_cast<int>(v); })
      .number("--seed", 0, 999999999999999999LL,
              [&](long long v) { o.seed = static_cast<std::uint64_t>(v); })
      .value("--arch", nonEmpty("--arch", "empty name", [&](const std::string& v) { o.arch = v; }))
      .value("--data-dir", nonEmpty("--data-dir", "empty directory name",
                                    [&](const std::string& v) { o.dataDir = v; }))
      .value("--config-dir", nonEmpty("--config-dir", "empty directory name",
                                      [&](const std::string& v) { o.configDir = v; }))
      .value("--picture",
             [&](const std::string& v) {
               // Both handlers that take one of two words compare them exactly, so Fill or KEEP is
               // refused too.
               if (v != "fill" && v != "keep")
                 throw UsageError("--picture: expected fill or keep, got '" + v + "'");
               // The field is optional, so fill stores false rather than leaving it empty. The
               // window runtime forces a fit for either value and leaves the setting in charge
               // only when the flag is absent.
               o.keepProportions = v == "keep";
             })
      .value("--window",
             [&](const std::string& v) {
               // Splits at the first lower-case x: in 1024x600 it stands at index 4, giving 1024
               // and 600. With an upper-case X nothing is found and the value is refused.
               const auto x = v.find('x');
               if (x == std::string::npos)
                 throw UsageError("--window: expected WIDTHxHEIGHT, got '" + v + "'");
               // The lower limits above zero keep 0 free to mean "no size given", which is what
               // openWindow tests for before it restores the kept placement.
               o.windowWidth = static_cast<int>(
                   runtime::wholeNumber(v.substr(0, x), "--window width", 80, 16384));
               o.windowHeight = static_cast<int>(
                   runtime::wholeNumber(v.substr(x + 1), "--window height", 48, 16384));
             })
      .value("--capture",
             nonEmpty("--capture", "empty file name", [&](const std::string& v) { o.capture = v; }))
      .number("--capture-at", 0, 24LL * 3600 * 1000,
              [&](long long v) {
                // The upper limit is one day, 24 x 3600 x 1000 = 86400000 ms. Multiplied by the
                // highest tick rate of 1000, as the idle wait does, it is still far within 64
                // bits.
                o.captureAtMs = v;
                captureAtGiven = true;
              })
      .value("--screenshot", nonEmpty("--screenshot", "empty file name",
                                      [&](const std::string& v) { o.screenshot = v; }))
      .value("--screen", nonEmpty("--screen", "empty label (the opening screen is '-')",
                                  [&](const std::string& v) { o.screen = v; }))
      .number("--level", 1, 10, [&](long long v) { o.level = static_cast<int>(v); })
      .value("--vehicle",
             [&](const std::string& v) {
               if (v != "bike" && v != "truck")
                 throw UsageError("--vehicle: expected bike or truck, got '" + v + "'");
               o.truck = v == "truck";
               vehicleGiven = true;
             })
      .value("--course",
             nonEmpty("--course", "empty file name", [&](const std::string& v) { o.course = v; }))
      .value("--course-link", nonEmpty("--course-link", "empty link",
                                       [&](const std::string& v) { o.courseLink = v; }))
      .flag("--drive", [&] { o.drive = true; })
      .flag("--paused", [&] { o.paused = true; })
      .flag("--ghost", [&] { o.ghost = true; })
      .number("--frames", 0, 100000, [&](long long v) { o.frames = static_cast<int>(v); });
  // Every flag has to be registered before this call, and the checks below mean something only
  // after it.
  flags.parse(args);
  // Asked for the usage or the version, the rest of the line is not checked further.
  if (o.help || o.version) return o;
  // An empty label can only mean that --screen was not given, since its handler refuses an empty
  // value.
  if (o.screenshot && o.screen.empty()) throw UsageError("--screenshot needs --screen LABEL");
  if (o.course && o.courseLink) throw UsageError("--course and --course-link exclude each other");
  // A course may be ridden with a chosen vehicle in the window, so --vehicle is allowed here
  // without --screenshot.
  const bool riding = o.course || o.courseLink;
  if (riding && o.screenshot) throw UsageError("--course and --course-link don't go with --screenshot");
  // These tests ask whether a flag was given, not what it was set to. A lone --frames 0 is refused
  // because the optional is filled, and level 0 can only mean absent because the flag starts at 1.
  // So --course FILE --vehicle truck passes, while --vehicle truck alone does not.
  if (!o.screenshot && (!o.screen.empty() || o.level != 0 || (vehicleGiven && !riding) ||
                        o.frames || o.drive || o.paused || o.ghost))
    throw UsageError(
        "--screen, --level, --vehicle, --frames, --drive, --paused and --ghost go with "
        "--screenshot FILE");
  // Standing before the --capture-at checks, this names the real conflict when both pictures are
  // asked for, even if the capture time is missing too.
  if (o.screenshot && o.capture)
    throw UsageError("--screenshot and --capture can't be used together");
  // Placeholder adverts come and go in real time; a screenshot runs on the game clock alone.
  if (o.screenshot && o.demoAds)
    throw UsageError("--demo-ads can't be used with --screenshot (use --capture)");
  if (o.capture && !captureAtGiven) throw UsageError("--capture needs --capture-at MS");
  // Testing captureAtGiven rather than the time also catches --capture-at 0 without a file. With a
  // file, 0 is a valid time and is already reached on the first pass of the loop.
  if (!o.capture && captureAtGiven) throw UsageError("--capture-at goes with --capture FILE");
  return o;
}

}  // namespace stuntline::platform::sdl
