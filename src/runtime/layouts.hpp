#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/display.hpp"

namespace stuntline::runtime {

/// A fault in a data file, with the file and the item at fault.
class DataError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// One placed control of a layout.
struct ControlSpec {
  NodeKind kind = NodeKind::Picture;
  std::string name;
  std::string art;
  float x = 0, y = 0, w = 0, h = 0;
  bool visible = true;
  Extension extra = Extension::None;  ///< the extension that placed it (Node::setExtension)
  std::string text;
  std::vector<ControlSpec> children;
};

/// The screen layouts: which controls each screen label places.
class Layouts {
 public:
  /// Loads `screens.json`-style layout data. Throws DataError naming the
  /// file, the screen and the field at fault.
  static Layouts load(const std::filesystem::path& file);
  static Layouts parse(const std::string& text, const std::string& sourceName);

  bool has(const std::string& label) const { return screens_.count(label) != 0; }
  const std::vector<ControlSpec>& controls(const std::string& label) const;
  /// A fresh screen with every control as placed.
  std::unique_ptr<Screen> build(const std::string& label) const;
  std::vector<std::string> labels() const;

 private:
  std::map<std::string, std::vector<ControlSpec>> screens_;
};

}  // namespace stuntline::runtime
