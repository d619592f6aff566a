/*
 * Reads screen layouts from JSON, checks them strictly, and builds trees of nodes from them.
 * Layouts::load reads a file and hands its text to Layouts::parse, which tries rapidjson first and
 * falls back to nlohmann::json. A single templated walk (parseScreens, parseControl, number)
 * serves both readers through small overloaded accessors, so a change to the rules belongs in the
 * walk, and a new accessor needs both overloads. Faults in the content leave as DataError naming
 * the place. What passes is kept as ControlSpec lists by screen label, from which build() makes a
 * new Screen on each call.
 */
#include "runtime/layouts.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <set>
#include <string_view>

#include <nlohmann/json.hpp>
#include <rapidjson/document.h>

namespace stuntline::runtime {

namespace {

using nlohmann::json;
using FastValue = rapidjson::Value;

// The walk below reads either value kind through these, so both give the
// same layouts and the same faults: a key given twice holds its last value,
// as the general reader keeps it.
const json* find(const json& j, const char* key) {
  // The pointer returned here points into the document, so it must not outlive it; null means the
  // key is absent.
  auto it = j.find(key);
  return it == j.end() ? nullptr : &*it;
}
bool isObject(const json& j) { return j.is_object(); }
bool isArray(const json& j) { return j.is_array(); }
bool isString(const json& j) { return j.is_string(); }
bool isNumber(const json& j) { return j.is_number(); }
bool isBool(const json& j) { return j.is_boolean(); }
// The value readers expect the matching is... test to have passed already; they do no checking
// that ends in a DataError.
std::string text(const json& j) { return j.get<std::string>(); }
double numberOf(const json& j) { return j.get<double>(); }
bool boolOf(const json& j) { return j.get<bool>(); }
std::size_t sizeOf(const json& j) { return j.size(); }
const json& at(const json& j, std::size_t i) { return j[i]; }

// rapidjson keeps repeated keys in file order, so the search runs backwards to meet the last one
// first: {"x":1,"x":2} gives 2. Names are compared by length as well, so an escaped NUL inside a
// name does not cut it short. The value must be an object.
const FastValue* find(const FastValue& j, const char* key) {
  const std::string_view k(key);
  for (auto m = j.MemberEnd(); m != j.MemberBegin();) {
    --m;
    if (std::string_view(m->name.GetString(), m->name.GetStringLength()) == k) return &m->value;
  }
  return nullptr;
}
bool isObject(const FastValue& j) { return j.IsObject(); }
bool isArray(const FastValue& j) { return j.IsArray(); }
bool isString(const FastValue& j) { return j.IsString(); }
bool isNumber(const FastValue& j) { return j.IsNumber(); }
bool isBool(const FastValue& j) { return j.IsBool(); }
std::string text(const FastValue& j) { return {j.GetString(), j.GetStringLength()}; }
double numberOf(const FastValue& j) { return j.GetDouble(); }
bool boolOf(const FastValue& j) { return j.GetBool(); }
std::size_t sizeOf(const FastValue& j) { return j.Size(); }
const FastValue& at(const FastValue& j, std::size_t i) {
  // The cast gives rapidjson its own index type; callers keep i below sizeOf(), so nothing is
  // lost.
  return j[static_cast<rapidjson::SizeType>(i)];
}

// Messages read as source, place, problem, for example: menu.json: screen "main"[0] (play).x: not
// a number. Being noreturn, it lets callers use a checked pointer straight after the test, and
// lets kindFrom end without a return.
[[noreturn]] void fail(const std::string& source, const std::string& where, const std::string& what) {
  throw DataError(source + ": " + where + ": " + what);
}

// The match is exact and case-sensitive; a new NodeKind needs its word here before a layout can
// use it.
NodeKind kindFrom(const std::string& s, const std::string& source, const std::string& where) {
  if (s == "button") return NodeKind::Button;
  if (s == "text") return NodeKind::Text;
  if (s == "picture") return NodeKind::Picture;
  if (s == "clip") return NodeKind::Clip;
  if (s == "container") return NodeKind::Container;
  if (s == "world") return NodeKind::World;
  fail(source, where + ".kind", "unknown kind \"" + s + "\"");
}

// Reads a required number. A missing key is reported at the control itself, a bad value at the
// key.
template <class Json>
float number(const Json& j, const char* key, const std::string& source, const std::string& where) {
  const Json* it = find(j, key);
  if (it == nullptr) fail(source, where, std::string("missing field \"") + key + "\"");
  if (!isNumber(*it)) fail(source, where + "." + key, "not a number");
  double v = numberOf(*it);
  // The bound is inclusive: 1000000 passes and 1000001 fails. NaN compares false with the bound,
  // hence the separate isfinite test. Whole numbers in this range fit a float exactly.
  if (!std::isfinite(v) || std::fabs(v) > 1e6) fail(source, where + "." + key, "out of range");
  return static_cast<float>(v);
}

// Parses one control and, by recursion, its children. The names set is shared by the whole screen,
// so a name may occur once at any depth, while another screen may use it again. Keys not looked up
// here are ignored.
template <class Json>
ControlSpec parseControl(const Json& j, const std::string& source, const std::string& where,
                         std::set<std::string>& names) {
  if (!isObject(j)) fail(source, where, "a control must be an object");
  ControlSpec c;
  const Json* name = find(j, "name");
  if (name == nullptr || !isString(*name) || text(*name).empty())
    fail(source, where, "missing or empty \"name\"");
  c.name = text(*name);
  // The name is read first so that later faults can show it next to the position.
  const std::string here = where + " (" + c.name + ")";
  if (!names.insert(c.name).second) fail(source, here, "duplicate control name");
  const Json* kind = find(j, "kind");
  if (kind == nullptr || !isString(*kind)) fail(source, here, "missing \"kind\"");
  c.kind = kindFrom(text(*kind), source, here);
  c.x = number(j, "x", source, here);
  c.y = number(j, "y", source, here);
  c.w = number(j, "w", source, here);
  c.h = number(j, "h", source, here);
  // Zero width or height is allowed. Position and size are the required numbers; the optional
  // fields below keep ControlSpec's defaults when absent.
  if (c.w < 0 || c.h < 0) fail(source, here, "negative size");
  if (const Json* a = find(j, "art")) {
    if (!isString(*a)) fail(source, here + ".art", "not a string");
    c.art = text(*a);
  }
  if (const Json* v = find(j, "visible")) {
    if (!isBool(*v)) fail(source, here + ".visible", "not true or false");
    c.visible = boolOf(*v);
  }
  if (const Json* e = find(j, "extra")) {
    // true: the screens' extensions; "ride": the ride's.
    if (isBool(*e))
      c.extra = boolOf(*e) ? Extension::Screens : Extension::None;
    else if (isString(*e) && text(*e) == "ride")
      c.extra = Extension::Ride;
    else
      fail(source, here + ".extra", "not true, false or \"ride\"");
  }
  if (const Json* t = find(j, "text")) {
    if (!isString(*t)) fail(source, here + ".text", "not a string");
    c.text = text(*t);
  }
  if (const Json* ch = find(j, "children")) {
    if (!isArray(*ch)) fail(source, here + ".children", "not a list");
    // Children keep their list order, and the path grows with the nesting, as in screen "main"[0]
    // (panel).children[1].
    for (std::size_t i = 0; i < sizeOf(*ch); ++i)
      c.children.push_back(
          parseControl(at(*ch, i), source, here + ".children[" + std::to_string(i) + "]", names));
  }
  return c;
}

/// The screens of the file's top level, in key order, each key's last value.
std::map<std::string_view, const json*> screensOf(const json& screens) {
  // The views point at key text inside the document, which therefore has to outlive the map.
  std::map<std::string_view, const json*> out;
  for (auto it = screens.begin(); it != screens.end(); ++it) out[it.key()] = &*it;
  return out;
}
std::map<std::string_view, const FastValue*> screensOf(const FastValue& screens) {
  std::map<std::string_view, const FastValue*> out;
  // Assigning through operator[] lets a later duplicate replace an earlier one. The replaced list
  // is never walked, so faults in it go unreported, just as with the general reader.
  for (const auto& m : screens.GetObject())
    out[std::string_view(m.name.GetString(), m.name.GetStringLength())] = &m.value;
  return out;
}

// Only an integer counts: 1.0 is read as floating point and refused, as is the string "1".
bool versionIsOne(const json& v) { return v.is_number_integer() && v.get<int>() == 1; }
bool versionIsOne(const FastValue& v) {
  // As the general reader's get<int>(): the whole number cut to an int.
  if (v.IsUint64()) return static_cast<int>(v.GetUint64()) == 1;
  return v.IsInt64() && static_cast<int>(v.GetInt64()) == 1;
}

// Checks the top level, then fills out screen by screen. A fault part-way leaves the earlier
// screens in out; parse() passes a local Layouts, so its caller never sees such a partial result.
template <class Json>
void parseScreens(const Json& doc, const std::string& source,
                  std::map<std::string, std::vector<ControlSpec>>& out) {
  if (!isObject(doc)) fail(source, "file", "the top level must be an object");
  const Json* version = find(doc, "version");
  if (version == nullptr || !versionIsOne(*version)) fail(source, "version", "must be 1");
  const Json* screens = find(doc, "screens");
  if (screens == nullptr || !isObject(*screens))
    fail(source, "screens", "missing or not an object");
  for (const auto& [key, list] : screensOf(*screens)) {
    const std::string where = "screen \"" + std::string(key) + "\"";
    if (!isArray(*list)) fail(source, where, "must be a list of controls");
    // A fresh set per screen confines the duplicate check to that screen.
    std::set<std::string> names;
    std::vector<ControlSpec> controls;
    for (std::size_t i = 0; i < sizeOf(*list); ++i)
      controls.push_back(
          parseControl(at(*list, i), source, where + "[" + std::to_string(i) + "]", names));
    // emplace would keep an existing entry, but the keys from screensOf() are already unique.
    out.emplace(std::string(key), std::move(controls));
  }
}

/// True where the text may hold an escaped UTF-16 surrogate (\uD800 to
/// \uDFFF): the fast parser takes a lone low one that the general reader refuses.
bool maySurrogateEscape(std::string_view t) {
  for (std::size_t at = t.find("\\u"); at != std::string_view::npos; at = t.find("\\u", at + 1))
    if (at + 3 < t.size() && (t[at + 2] == 'd' || t[at + 2] == 'D') &&
        std::string_view("89abcdefABCDEF").find(t[at + 3]) != std::string_view::npos)
      return true;
  return false;
}

// Copies one spec into a new node and recurses into the children in list order, which becomes
// their order of adding. The spec is left untouched, so the same layout can be built again.
std::unique_ptr<Node> buildNode(const ControlSpec& placed) {
  auto node = std::make_unique<Node>(placed.kind, placed.name);
  node->setArt(placed.art);
  node->setPosition(placed.x, placed.y);
  node->setSize(placed.w, placed.h);
  node->setVisible(placed.visible);
  node->setExtension(placed.extra);
  node->setText(placed.text);
  for (const auto& c : placed.children) node->addChild(buildNode(c));
  return node;
}

}  // namespace

Layouts Layouts::load(const std::filesystem::path& file) {
  // The whole file in one buffer, straight from the descriptor.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw DataError(file.string() + ": cannot be opened");
  std::string text;
  std::size_t size = 0;
  for (;;) {
    // At least 4096 bytes stay free before each read, since a read into no space returns 0 and
    // would pass for the end of the file. The buffer starts at 65536 bytes and, once that is
    // filled, grows to 131072.
    if (text.size() < size + 4096)
      text.resize(std::max<std::size_t>(size + 65536, 2 * text.size()));
    const ssize_t n = ::read(fd, text.data() + size, text.size() - size);
    if (n > 0)
      size += static_cast<std::size_t>(n);
    else if (n == 0 || errno != EINTR)
      break;
  }
  ::close(fd);
  // Cuts off the unused tail, whose zero bytes would otherwise be parsed as part of the text.
  text.resize(size);
  return parse(text, file.string());
}

Layouts Layouts::parse(const std::string& text, const std::string& source) {
  Layouts layouts;
  // The fast parser reads what both readers read alike: no NUL byte (the
  // end of the text to it), no byte order mark, UTF-8 checked, numbers
  // rounded exactly as strtod rounds them, and no surrogate escapes. Any
  // other text, and any it refuses, goes to the general reader, which
  // decides.
  constexpr unsigned kFlags = rapidjson::kParseValidateEncodingFlag |
                              rapidjson::kParseFullPrecisionFlag | rapidjson::kParseIterativeFlag;
  const std::string_view t(text);
  if (t.find('\0') == std::string_view::npos && t.substr(0, 3) != "\xEF\xBB\xBF" &&
      !maySurrogateEscape(t)) {
    rapidjson::Document doc;
    // Text all of ASCII needs no check of its UTF-8.
    if (std::all_of(t.begin(), t.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
      doc.Parse<kFlags & ~rapidjson::kParseValidateEncodingFlag>(text.data(), text.size());
    else
      doc.Parse<kFlags>(text.data(), text.size());
    if (!doc.HasParseError()) {
      // The cast makes the template work on rapidjson's Value, the type the accessors return,
      // rather than on Document. Faults found in this walk are thrown at once; the general reader
      // is not asked for a second opinion, since both would report the same. The strings are
      // copied into the specs, so doc may go afterwards.
      parseScreens(static_cast<const FastValue&>(doc), source, layouts.screens_);
      return layouts;
    }
  }
  // With exceptions turned off, bad text gives a discarded value, so the fault leaves as a
  // DataError like the others.
  json doc = json::parse(text, nullptr, false);
  if (doc.is_discarded()) fail(source, "file", "not valid JSON");
  parseScreens(doc, source, layouts.screens_);
  return layouts;
}

// An unknown label gives an empty list, the same as a screen without controls. The static list
// gives that case something lasting to refer to; otherwise the reference lives as long as this
// Layouts keeps the entry.
const std::vector<ControlSpec>& Layouts::controls(const std::string& label) const {
  static const std::vector<ControlSpec> none;
  auto it = screens_.find(label);
  return it == screens_.end() ? none : it->second;
}

// The caller owns the new tree. A label without a layout still gives a Screen, with nothing added
// to its root.
std::unique_ptr<Screen> Layouts::build(const std::string& label) const {
  auto screen = std::make_unique<Screen>(label);
  for (const auto& c : controls(label)) screen->root().addChild(buildNode(c));
  return screen;
}

// Labels come out in the map's sorted order, not in the order of the file.
std::vector<std::string> Layouts::labels() const {
  std::vector<std::string> out;
  for (const auto& [label, _] : screens_) out.push_back(label);
  return out;
}

}  // namespace stuntline::runtime
