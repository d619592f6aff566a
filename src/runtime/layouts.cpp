#include "runtime/layouts.hpp"

#include <cmath>
#include <fstream>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

namespace stuntline::runtime {

namespace {

using nlohmann::json;

[[noreturn]] void fail(const std::string& source, const std::string& where, const std::string& what) {
  throw DataError(source + ": " + where + ": " + what);
}

NodeKind kindFrom(const std::string& s, const std::string& source, const std::string& where) {
  if (s == "button") return NodeKind::Button;
  if (s == "text") return NodeKind::Text;
  if (s == "picture") return NodeKind::Picture;
  if (s == "clip") return NodeKind::Clip;
  if (s == "container") return NodeKind::Container;
  if (s == "world") return NodeKind::World;
  fail(source, where + ".kind", "unknown kind \"" + s + "\"");
}

float number(const json& j, const char* key, const std::string& source, const std::string& where) {
  auto it = j.find(key);
  if (it == j.end()) fail(source, where, std::string("missing field \"") + key + "\"");
  if (!it->is_number()) fail(source, where + "." + key, "not a number");
  double v = it->get<double>();
  if (!std::isfinite(v) || std::fabs(v) > 1e6) fail(source, where + "." + key, "out of range");
  return static_cast<float>(v);
}

ControlSpec parseControl(const json& j, const std::string& source, const std::string& where,
                         std::set<std::string>& names) {
  if (!j.is_object()) fail(source, where, "a control must be an object");
  ControlSpec c;
  auto name = j.find("name");
  if (name == j.end() || !name->is_string() || name->get<std::string>().empty())
    fail(source, where, "missing or empty \"name\"");
  c.name = name->get<std::string>();
  const std::string here = where + " (" + c.name + ")";
  if (!names.insert(c.name).second) fail(source, here, "duplicate control name");
  auto kind = j.find("kind");
  if (kind == j.end() || !kind->is_string()) fail(source, here, "missing \"kind\"");
  c.kind = kindFrom(kind->get<std::string>(), source, here);
  c.x = number(j, "x", source, here);
  c.y = number(j, "y", source, here);
  c.w = number(j, "w", source, here);
  c.h = number(j, "h", source, here);
  if (c.w < 0 || c.h < 0) fail(source, here, "negative size");
  if (auto a = j.find("art"); a != j.end()) {
    if (!a->is_string()) fail(source, here + ".art", "not a string");
    c.art = a->get<std::string>();
  }
  if (auto v = j.find("visible"); v != j.end()) {
    if (!v->is_boolean()) fail(source, here + ".visible", "not true or false");
    c.visible = v->get<bool>();
  }
  if (auto e = j.find("extra"); e != j.end()) {
    // true: the screens' extensions; "ride": the ride's.
    if (e->is_boolean())
      c.extra = e->get<bool>() ? Extension::Screens : Extension::None;
    else if (e->is_string() && e->get<std::string>() == "ride")
      c.extra = Extension::Ride;
    else
      fail(source, here + ".extra", "not true, false or \"ride\"");
  }
  if (auto t = j.find("text"); t != j.end()) {
    if (!t->is_string()) fail(source, here + ".text", "not a string");
    c.text = t->get<std::string>();
  }
  if (auto ch = j.find("children"); ch != j.end()) {
    if (!ch->is_array()) fail(source, here + ".children", "not a list");
    for (std::size_t i = 0; i < ch->size(); ++i)
      c.children.push_back(
          parseControl((*ch)[i], source, here + ".children[" + std::to_string(i) + "]", names));
  }
  return c;
}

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
  std::ifstream in(file, std::ios::binary);
  if (!in) throw DataError(file.string() + ": cannot be opened");
  std::ostringstream text;
  text << in.rdbuf();
  return parse(text.str(), file.string());
}

Layouts Layouts::parse(const std::string& text, const std::string& source) {
  json doc = json::parse(text, nullptr, false);
  if (doc.is_discarded()) fail(source, "file", "not valid JSON");
  if (!doc.is_object()) fail(source, "file", "the top level must be an object");
  auto version = doc.find("version");
  if (version == doc.end() || !version->is_number_integer() || version->get<int>() != 1)
    fail(source, "version", "must be 1");
  auto screens = doc.find("screens");
  if (screens == doc.end() || !screens->is_object()) fail(source, "screens", "missing or not an object");
  Layouts layouts;
  for (auto it = screens->begin(); it != screens->end(); ++it) {
    const std::string where = "screen \"" + it.key() + "\"";
    if (!it->is_array()) fail(source, where, "must be a list of controls");
    std::set<std::string> names;
    std::vector<ControlSpec> controls;
    for (std::size_t i = 0; i < it->size(); ++i)
      controls.push_back(parseControl((*it)[i], source, where + "[" + std::to_string(i) + "]", names));
    layouts.screens_.emplace(it.key(), std::move(controls));
  }
  return layouts;
}

const std::vector<ControlSpec>& Layouts::controls(const std::string& label) const {
  static const std::vector<ControlSpec> none;
  auto it = screens_.find(label);
  return it == screens_.end() ? none : it->second;
}

std::unique_ptr<Screen> Layouts::build(const std::string& label) const {
  auto screen = std::make_unique<Screen>(label);
  for (const auto& c : controls(label)) screen->root().addChild(buildNode(c));
  return screen;
}

std::vector<std::string> Layouts::labels() const {
  std::vector<std::string> out;
  for (const auto& [label, _] : screens_) out.push_back(label);
  return out;
}

}  // namespace stuntline::runtime
