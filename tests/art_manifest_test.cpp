// The shipped art manifest: every placed piece class and every control's art
// has an entry, every file it names is an SVG in the subset the game's SVG
// reader understands, and every piece's picture box sits on its outline.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "world/shapes/outlines.hpp"

namespace stuntline::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

fs::path assetDir() { return fs::path(STUNTLINE_TEST_ASSET_DIR); }

// Gives an empty string when the file cannot be opened. The callers notice later: JSON parsing
// throws on it, and svgProblems reports that there is no <svg> element.
std::string readText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

json readJson(const fs::path& file) { return json::parse(readText(file)); }

/// Piece classes placed by the level files and the vehicle templates, terrain aside.
std::set<std::string> placedClasses() {
  // A set, because many items share a class and each class needs checking once.
  std::set<std::string> classes;
  for (const auto& entry : fs::directory_iterator(assetDir() / "levels")) {
    if (entry.path().extension() != ".json") continue;
    const json data = readJson(entry.path());
    // A file may have items, vehicles, both or neither. Items without a class are passed over,
    // while each vehicle must have pieces and each piece a class.
    if (auto items = data.find("items"); items != data.end())
      for (const json& item : *items)
        if (item.contains("class")) classes.insert(item["class"].get<std::string>());
    if (auto vehicles = data.find("vehicles"); vehicles != data.end())
      for (const auto& [name, vehicle] : vehicles->items())
        for (const json& piece : vehicle["pieces"])
          classes.insert(piece["class"].get<std::string>());
  }
  // Erasing from a set invalidates the erased iterator, so the loop goes on from the one that
  // erase returns. A nonzero terrainLevel marks a class as terrain.
  for (auto it = classes.begin(); it != classes.end();)
    it = world::shapes::terrainLevel(*it) != 0 ? classes.erase(it) : std::next(it);
  return classes;
}

// One placement of a control's art. The position is left out because only the aspect ratio is
// compared.
struct ControlRect {
  float w = 0, h = 0;
  bool text = false;  ///< a panel behind text, placed at several widths
};

/// Art names of the screen controls with the rectangles they are placed at
/// (level world controls excepted: they draw the world, not a picture).
std::map<std::string, std::vector<ControlRect>> controlArt() {
  std::map<std::string, std::vector<ControlRect>> art;
  // Controls nest, so they are walked with an explicit stack instead of recursion. The pointers
  // lead into layouts, which must stay alive and unchanged until the walk ends.
  std::vector<const json*> stack;
  const json layouts = readJson(assetDir() / "layouts" / "screens.json");
  for (const auto& [label, controls] : layouts["screens"].items())
    for (const json& c : controls) stack.push_back(&c);
  while (!stack.empty()) {
    const json& c = *stack.back();
    stack.pop_back();
    const std::string name = c.value("art", "");
    // rfind with position 0 can match only at the start, so this tests for the prefix. A control
    // skipped here still has its children visited below.
    if (!name.empty() && name.rfind("MyWorld", 0) != 0)
      art[name].push_back(
          {c["w"].get<float>(), c["h"].get<float>(), c.value("kind", "") == "text"});
    if (auto kids = c.find("children"); kids != c.end())
      for (const json& k : *kids) stack.push_back(&k);
  }
  return art;
}

// Parsed on the first call and then shared by the tests. It is const, so looking up a key with []
// does not add it: the key must exist, which is why the tests check contains first where an entry
// may be absent.
const json& manifest() {
  static const json m = readJson(assetDir() / "art" / "manifest.json");
  return m;
}

/// Every file the manifest names: pictures, clip frames, sky and layers.
std::vector<std::string> manifestFiles(const json& m) {
  // Names are collected as they come, so a file used by two entries is listed twice.
  std::vector<std::string> files;
  for (const auto& [name, e] : m["art"].items()) {
    if (e.contains("file")) files.push_back(e["file"]);
    if (e.contains("frames"))
      for (const json& fr : e["frames"]) files.push_back(fr);
  }
  const json& bg = m["background"];
  files.push_back(bg["sky"]);
  for (const json& l : bg["layers"]) files.push_back(l["file"]);
  return files;
}

struct ViewBox {
  float x = 0, y = 0, w = 0, h = 0;
};

/// Checks that `text` is a well-formed SVG document using only what the
/// game's SVG reader draws (no text, images, filters, masks, clips, reuse or
/// style sheets) and that every url(#id) points at a gradient defined in it.
/// Returns the problems found, empty when the file is fine; fills `box`.
std::vector<std::string> svgProblems(const std::string& text, ViewBox& box) {
  static const std::set<std::string> kAllowed = {
      "svg",  "defs",     "g",       "path",           "rect",           "circle", "ellipse",
      "line", "polyline", "polygon", "linearGradient", "radialGradient", "stop"};
  std::vector<std::string> problems;
  // Names of the elements entered but not yet closed, innermost last.
  std::vector<std::string> open;
  // Gathered over the whole document and compared only at the end, since a shape may refer to a
  // gradient defined after it.
  std::set<std::string> ids, refs;
  bool sawRoot = false;
  // Matches double-quoted values only, so the art files must not use single quotes for attributes.
  const std::regex attr(R"re(([A-Za-z_:][-A-Za-z0-9_:.]*)\s*=\s*"([^"]*)")re");
  const std::regex url(R"(url\(#([^)]+)\))");
  std::size_t at = 0;
  while ((at = text.find('<', at)) != std::string::npos) {
    // Comments are skipped as a whole, so tags inside them are not checked. Broken structure
    // returns at once, here and below, because the rest could not be read sensibly; other problems
    // are collected and the scan goes on.
    if (text.compare(at, 4, "<!--") == 0) {
      const std::size_t end = text.find("-->", at);
      if (end == std::string::npos) return {"unterminated comment"};
      at = end + 3;
      continue;
    }
    // The tag runs to the first '>', so an attribute value must not contain a bare one.
    const std::size_t end = text.find('>', at);
    if (end == std::string::npos) return {"unterminated tag"};
    std::string tag = text.substr(at + 1, end - at - 1);
    at = end + 1;
    if (!tag.empty() && tag.front() == '?') continue;
    if (!tag.empty() && tag.front() == '!') {
      problems.push_back("declaration <" + tag + "> (no DTDs or entities)");
      continue;
    }
    // Elements must close in reverse order. For <svg><g><rect/></svg> the innermost open name is g
    // when </svg> arrives, so the nesting is reported as wrong.
    if (!tag.empty() && tag.front() == '/') {
      const std::string name = tag.substr(1);
      if (open.empty() || open.back() != name) return {"closing </" + name + "> does not match"};
      open.pop_back();
      continue;
    }
    // The slash is taken off so that <rect/> gives the name "rect". Such an element is never
    // pushed on the open list, as no closing tag will follow.
    const bool selfClosing = !tag.empty() && tag.back() == '/';
    if (selfClosing) tag.pop_back();
    const std::string name = tag.substr(0, tag.find_first_of(" \t\r\n"));
    if (!kAllowed.count(name))
      problems.push_back("element <" + name + "> is not drawn by the reader");
    // With nothing open this is a top-level element, and only a single <svg> may be one. The
    // return replaces the problems found so far, so <html> gives this message and not the one
    // about an undrawn element.
    if (open.empty()) {
      if (sawRoot || name != "svg") return {"the document must be one <svg> element"};
      sawRoot = true;
    }
    std::map<std::string, std::string> attrs;
    for (std::sregex_iterator it(tag.begin(), tag.end(), attr), e; it != e; ++it)
      attrs[(*it)[1]] = (*it)[2];
    if (attrs.count("style") || attrs.count("class"))
      problems.push_back("<" + name + "> uses CSS styling");
    if (attrs.count("id")) ids.insert(attrs["id"]);
    for (const auto& [k, v] : attrs)
      for (std::sregex_iterator it(v.begin(), v.end(), url), e; it != e; ++it)
        refs.insert((*it)[1]);
    // The reader takes a plain number as user-space pixels even in the default
    // bounding-box units, so a gradient stretched over its shape needs percentages.
    if ((name == "linearGradient" || name == "radialGradient") &&
        attrs["gradientUnits"] != "userSpaceOnUse")
      for (const char* k : {"x1", "y1", "x2", "y2", "cx", "cy", "r", "fx", "fy"})
        if (attrs.count(k) && attrs[k] != "0" && attrs[k].back() != '%')
          problems.push_back("<" + name + "> " + k + "=\"" + attrs[k] + "\" must be a percentage");
    // Only the root fills box; an <svg> nested inside it is not measured.
    if (name == "svg" && open.empty()) {
      // The four numbers must be separated by spaces: "0 0 10 5" gives a size of 10 by 5. A
      // missing attribute reads as an empty string and fails the extraction.
      std::istringstream vb(attrs["viewBox"]);
      if (!(vb >> box.x >> box.y >> box.w >> box.h) || box.w <= 0 || box.h <= 0)
        problems.push_back("the <svg> needs a viewBox with a positive size");
      // strtof gives 0 for a missing attribute, which then differs from any positive viewBox size
      // and is reported.
      const float w = std::strtof(attrs["width"].c_str(), nullptr);
      const float h = std::strtof(attrs["height"].c_str(), nullptr);
      if (std::abs(w - box.w) > 0.01f || std::abs(h - box.h) > 0.01f)
        problems.push_back("width and height must equal the viewBox size");
    }
    if (!selfClosing) open.push_back(name);
  }
  if (!sawRoot) problems.push_back("no <svg> element");
  if (!open.empty()) problems.push_back("<" + open.back() + "> is never closed");
  for (const std::string& r : refs)
    if (!ids.count(r)) problems.push_back("url(#" + r + ") names nothing in the file");
  return problems;
}

TEST(ArtManifest, EveryPlacedClassAndEveryControlArtHasAnEntry) {
  const json& art = manifest()["art"];
  const std::set<std::string> classes = placedClasses();
  // Guards the loop below, which would pass without checking anything if no classes were found.
  ASSERT_GE(classes.size(), 25u) << "the level files were not found or not read";
  for (const std::string& cls : classes) {
    // Fatal, because the next line indexes the entry and needs it to exist.
    ASSERT_TRUE(art.contains(cls)) << "no art for placed class " << cls;
    EXPECT_TRUE(art[cls].contains("box")) << cls << ": a world piece needs a box";
  }
  for (const char* clip : {"crush", "bounce", "boom013", "turboeffect"}) {
    ASSERT_TRUE(art.contains(clip)) << clip;
    EXPECT_GE(art[clip]["frames"].size(), 4u) << clip << " should animate";
    EXPECT_GT(art[clip]["fps"].get<double>(), 0) << clip;
    EXPECT_TRUE(art[clip].contains("box")) << clip << ": a clip needs a box";
  }
  EXPECT_TRUE(art["turboeffect"]["loop"].get<bool>()) << "the turbo overlay stays on while shown";
  const auto controls = controlArt();
  ASSERT_GT(controls.size(), 40u);
  for (const auto& [name, rects] : controls)
    EXPECT_TRUE(art.contains(name)) << "no art for control art " << name;
}

TEST(ArtManifest, EveryFileIsAnSvgTheReaderUnderstands) {
  const json& m = manifest();
  const fs::path dir = assetDir() / "art";
  const std::vector<std::string> files = manifestFiles(m);
  ASSERT_GT(files.size(), 60u);
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    ASSERT_TRUE(fs::is_regular_file(dir / file)) << "missing";
    ViewBox box;
    const std::vector<std::string> problems = svgProblems(readText(dir / file), box);
    // Not fatal, so one run lists the problems of all files that are present.
    for (const std::string& p : problems) ADD_FAILURE() << p;
  }
}

TEST(ArtManifest, ControlArtHasTheAspectOfItsLayoutRectangle) {
  const json& art = manifest()["art"];
  const fs::path dir = assetDir() / "art";
  for (const auto& [name, rects] : controlArt()) {
    if (!art.contains(name)) continue;  // reported by the coverage test
    const json& e = art[name];
    // A clip is judged by its first frame alone.
    const std::string file =
        e.contains("file") ? e["file"].get<std::string>() : e["frames"][0].get<std::string>();
    ViewBox box;
    // The returned problems are ignored because the file test reports them; only the box is
    // wanted. If no size was read its height is 0, and the assertion below stops before dividing
    // by it.
    svgProblems(readText(dir / file), box);
    ASSERT_GT(box.h, 0) << name;
    for (const ControlRect& r : rects) {
      // Panels behind text stretch to several widths; pictures and buttons hardly at all.
      const float stretch = (box.w / box.h) / (r.w / r.h);
      // A picture of 100 x 50 placed at 110 x 50 gives 2 / 2.2, about 0.91, which is within 0.15
      // of 1. Placed at 130 x 50 it gives about 0.77, which only a text panel may have.
      EXPECT_NEAR(stretch, 1.0f, r.text ? 0.3f : 0.15f)
          << name << " drawn " << box.w << " x " << box.h << " placed " << r.w << " x " << r.h;
    }
  }
}

TEST(ArtManifest, PieceBoxesSitAroundTheirOutlines) {
  constexpr float kSlack = 6;  // room for the outline stroke, in design pixels
  const json& art = manifest()["art"];
  for (const std::string& cls : placedClasses()) {
    SCOPED_TRACE(cls);
    const world::shapes::ClassOutline* outline = world::shapes::findOutline(cls);
    ASSERT_NE(outline, nullptr);
    float x0, y0, x1, y1;
    // Circles are centred on the piece's origin, so the bounds run from minus the radius to plus
    // the radius on both axes.
    if (outline->isCircle()) {
      x0 = y0 = -outline->radius;
      x1 = y1 = outline->radius;
    } else {
      // The bounds start inside out so that the first vertex sets all four. An outline without
      // polygons keeps these values and fails the checks below.
      x0 = y0 = 1e9f;
      x1 = y1 = -1e9f;
      for (const auto& poly : outline->polygons)
        for (const auto& p : poly) {
          x0 = std::min(x0, p.x), y0 = std::min(y0, p.y);
          x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
        }
    }
    // The box is stored as left, top, width, height, in the same coordinates as the outline.
    const json& b = art[cls]["box"];
    const float bx = b[0], by = b[1], bw = b[2], bh = b[3];
    // Each side of the box must lie on the outline's bounds or at most kSlack outside them. For an
    // outline from x = -39 to 38, the left edge may be from -45 to -39 and the right edge from 38
    // to 44.
    EXPECT_LE(bx, x0);
    EXPECT_GE(bx, x0 - kSlack);
    EXPECT_LE(by, y0);
    EXPECT_GE(by, y0 - kSlack);
    EXPECT_GE(bx + bw, x1);
    EXPECT_LE(bx + bw, x1 + kSlack);
    EXPECT_GE(by + bh, y1);
    EXPECT_LE(by + bh, y1 + kSlack);
    // The picture is drawn unstretched at scale 1: its viewBox is the box's size.
    ViewBox vb;
    // Reads "file" directly, so a placed piece needs a still picture and not just clip frames.
    svgProblems(readText(assetDir() / "art" / art[cls]["file"].get<std::string>()), vb);
    EXPECT_NEAR(vb.w, bw, 0.05);
    EXPECT_NEAR(vb.h, bh, 0.05);
  }
}

// The checker above must be able to fail, or the file test proves nothing.
TEST(ArtManifest, TheSvgCheckerRejectsWhatTheReaderCannotDraw) {
  struct Case {
    const char* what;
    const char* svg;
    const char* expected;  // part of the first problem reported; empty: no problem
  };
  // Apart from the plain shapes, each case breaks a rule of its own, so a check that stops working
  // shows up under its name.
  const Case cases[] = {
      {"plain shapes",
       R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="5" viewBox="0 0 10 5"><defs><linearGradient id="a" x2="0%" y2="100%"><stop offset="0" stop-color="#fff"/></linearGradient></defs><rect x="0" y="0" width="10" height="5" fill="url(#a)"/></svg>)svg",
       ""},
      {"text", R"svg(<svg width="10" height="5" viewBox="0 0 10 5"><text>hi</text></svg>)svg",
       "<text>"},
      {"filter", R"svg(<svg width="10" height="5" viewBox="0 0 10 5"><filter id="f"/></svg>)svg",
       "<filter>"},
      {"reuse", R"svg(<svg width="10" height="5" viewBox="0 0 10 5"><use href="#x"/></svg>)svg",
       "<use>"},
      {"css",
       R"svg(<svg width="10" height="5" viewBox="0 0 10 5"><rect style="fill:red"/></svg>)svg",
       "CSS"},
      {"no viewBox", R"svg(<svg width="10" height="5"><rect/></svg>)svg", "viewBox"},
      {"size differs", R"svg(<svg width="20" height="5" viewBox="0 0 10 5"><rect/></svg>)svg",
       "width and height"},
      {"unclosed", R"svg(<svg width="10" height="5" viewBox="0 0 10 5"><g><rect/></svg>)svg",
       "does not match"},
      {"gradient in fractions",
       R"svg(<svg width="10" height="5" viewBox="0 0 10 5"><linearGradient id="a" x1="0" y1="0" x2="0" y2="1"/></svg>)svg",
       "y2=\"1\" must be a percentage"},
      {"dangling url",
       R"svg(<svg width="10" height="5" viewBox="0 0 10 5"><rect fill="url(#nope)"/></svg>)svg",
       "url(#nope)"},
      {"not svg", R"svg(<html></html>)svg", "one <svg>"},
  };
  for (const Case& c : cases) {
    ViewBox box;
    const std::vector<std::string> problems = svgProblems(c.svg, box);
    if (*c.expected == '\0') {
      EXPECT_TRUE(problems.empty()) << c.what << ": " << (problems.empty() ? "" : problems.front());
    } else {
      // Fatal, since front() on an empty list is undefined.
      ASSERT_FALSE(problems.empty()) << c.what;
      // Only the first problem is compared, so the order of the checks matters. The case without a
      // viewBox also fails the width and height check, but that message comes second.
      EXPECT_NE(problems.front().find(c.expected), std::string::npos)
          << c.what << ": " << problems.front();
    }
  }
}

}  // namespace
}  // namespace stuntline::testing
