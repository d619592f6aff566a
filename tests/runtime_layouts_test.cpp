// The screen layouts are read by a fast parser where it reads a text as the
// general JSON reader does, and by the general reader otherwise. A byte order
// mark sends any text to the general reader (which skips the mark), so each
// text read with and without one must give the same layouts or the same fault.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game_harness.hpp"
#include "runtime/layouts.hpp"

namespace stuntline::testing {
namespace {

using runtime::ControlSpec;
using runtime::DataError;
using runtime::Layouts;

const std::string kMark = "\xEF\xBB\xBF";

/// Every field of a control and its children, one line each, for comparing.
void describe(const ControlSpec& c, const std::string& indent, std::ostringstream& out) {
  out << indent << c.name << " kind=" << static_cast<int>(c.kind) << " art=" << c.art << " at "
      << c.x << "," << c.y << " " << c.w << "x" << c.h << " visible=" << c.visible
      << " extra=" << static_cast<int>(c.extra) << " text=" << c.text << "\n";
  for (const ControlSpec& child : c.children) describe(child, indent + "  ", out);
}

/// The layouts read from `text`, or "fault: " and the message.
std::string read(const std::string& text) {
  try {
    const Layouts layouts = Layouts::parse(text, "screens.json");
    std::ostringstream out;
    out.precision(17);
    for (const std::string& label : layouts.labels()) {
      out << "[" << label << "]\n";
      for (const ControlSpec& c : layouts.controls(label)) describe(c, "  ", out);
    }
    return out.str();
  } catch (const DataError& e) {
    return std::string("fault: ") + e.what();
  }
}

TEST(RuntimeLayouts, TheShippedScreensReadAlikeByBothReaders) {
  std::ifstream in(assetDir() / "layouts" / "screens.json", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  const std::string fast = read(text.str());
  ASSERT_EQ(fast.rfind("fault", 0), std::string::npos) << fast;
  EXPECT_NE(fast.find("[play]\n"), std::string::npos);
  EXPECT_EQ(fast, read(kMark + text.str()));
}

TEST(RuntimeLayouts, EveryTextReadsAlikeByBothReaders) {
  auto screen = [](const std::string& control) {
    return R"({"version": 1, "screens": {"s": [)" + control + "]}}";
  };
  const std::string ok = R"("kind": "button", "name": "b", "x": 1, "y": 2, "w": 3, "h": 4)";
  struct Case {
    std::string text;
    std::string expect;  // a part of what is read
  };
  const std::vector<Case> cases = {
      {screen("{" + ok + "}"), "b kind=1 art= at 1,2 3x4"},
      // A key given twice holds its last value, screens and fields alike.
      {R"({"version": 1, "screens": {"s": [], "s": [{)" + ok + R"(}]}})", "[s]\n  b kind=1"},
      {screen("{" + ok + R"(, "x": 9.25})"), "b kind=1 art= at 9.25,2"},
      {screen("{" + ok + R"(, "art": 5, "art": "logo"})"), "art=logo"},
      // Screens come in byte order of their labels.
      {R"({"version": 1, "screens": {"b": [], "a": [], "B": []}})", "[B]\n[a]\n[b]\n"},
      // The whole version cut to an int, as the general reader's get<int>().
      {R"({"version": 4294967297, "screens": {}})", ""},
      {R"({"version": 1.0, "screens": {}})", "fault: screens.json: version: must be 1"},
      {R"({"version": -4294967295, "screens": {}})", ""},
      {screen("{" + ok + R"(, "x": 1e400})"), "fault: "},
      {screen("{" + ok + R"(, "x": 123456789012345678901234567890})"), "out of range"},
      {screen("{" + ok + R"(, "x": 0.1000000000000000055511151231257827})"),
       "at 0.10000000149011612"},
      {screen("{" + ok + R"(, "text": "\u25b2 \u00e9 \"q\" \\"})"),
       "text=\xE2\x96\xB2 \xC3\xA9 \"q\" \\"},
      {screen("{" + ok + R"(, "text": "\ud83d\ude00"})"), "text=\xF0\x9F\x98\x80"},
      {screen("{" + ok + R"(, "text": "\udc00"})"), "fault: screens.json: file: not valid JSON"},
      {screen("{" + ok + R"(, "text": "\ud800"})"), "fault: screens.json: file: not valid JSON"},
      {screen("{" + ok + ", \"text\": \"caf\xC3\xA9\"}"), "text=caf\xC3\xA9"},
      {screen("{" + ok + ", \"text\": \"bad \xC3\"}"), "fault: screens.json: file: not valid JSON"},
      {screen("{" + ok + ", \"text\": \"bad \xED\xA0\x80\"}"),
       "fault: screens.json: file: not valid JSON"},
      {screen("{" + ok + "}") + " x", "fault: screens.json: file: not valid JSON"},
      {screen("{" + ok + ",}"), "fault: screens.json: file: not valid JSON"},
      // The general reader stops at a NUL byte after the value.
      {screen("{" + ok + "}") + std::string("\0", 1) + "x", "[s]\n  b kind=1"},
      {"", "fault: screens.json: file: not valid JSON"},
      {"[]", "fault: screens.json: file: the top level must be an object"},
      {screen(R"({"kind": "button", "x": 1, "y": 2, "w": 3, "h": 4})"),
       "missing or empty \"name\""},
      {screen("{" + ok + "}, {" + ok + "}"), "duplicate control name"},
      {screen("{" + ok + R"(, "w": -1})"), "negative size"},
      {screen("{" + ok + R"(, "extra": "ride"})"), "extra=2"},
      {screen("{" + ok + R"(, "extra": "no"})"), "not true, false or \"ride\""},
      {screen("{" + ok +
              R"(, "children": [{"kind": "text", "name": "c", "x": 0, "y": 0, "w": 1, "h": 1}]})"),
       "\n    c kind=2"},
      {screen("{" + ok + R"(, "children": [{"name": "c"}]})"),
       "\"s\"[0] (b).children[0] (c): missing \"kind\""},
  };
  for (const Case& c : cases) {
    const std::string plain = read(c.text);
    EXPECT_NE(plain.find(c.expect), std::string::npos) << c.text << "\n" << plain;
    EXPECT_EQ(plain, read(kMark + c.text)) << c.text;
  }
}

}  // namespace
}  // namespace stuntline::testing
