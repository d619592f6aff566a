#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "runtime/layouts.hpp"
#include "world/shapes/point.hpp"

namespace stuntline::world {

/// A fault in a level or vehicle template file. The message reads
/// "FILE: ITEM: FIELD: what is wrong".
class LevelFileError : public runtime::DataError {
 public:
  using runtime::DataError::DataError;
};

/// The settings a level world steps with.
struct WorldSettings {
  float scale = 60;  ///< pixels per metre
  float timeStep = 0.05f;  ///< seconds per step, one step per displayed frame
  int velocityIterations = 10;
  int positionIterations = 10;
  float gravityX = 0;  ///< metres per second squared, y down
  float gravityY = 10;
  bool allowSleeping = true;
};

enum class BodyKind { Static, Kinematic, Dynamic };

/// Physics settings of one placed piece; the defaults are those of a piece
/// placed with nothing set.
struct PieceSettings {
  BodyKind type = BodyKind::Dynamic;
  float density = 1;
  float friction = 0.2f;
  float restitution = 0;
  std::uint16_t category = 1;
  std::uint16_t mask = 0xFFFF;
  std::int16_t group = 0;
  bool sensor = false;
  bool allowSleep = true;
  bool awake = true;
  bool fixedRotation = false;
  float linearDamping = 0;
  float angularDamping = 0;
  float gravityScale = 1;
  bool reportsContacts = false;
  float velocityX = 0;  ///< metres per second
  float velocityY = 0;
  float angularVelocity = 0;  ///< radians per second, clockwise on screen
};

/// A piece as placed: class, name, transform in world pixels and degrees.
/// The outline is mapped by x' = scaleX*x + tan(skewX)*scaleY*y,
/// y' = tan(skewY)*scaleX*x + scaleY*y; the rotation is carried by the body.
struct PieceData {
  std::string cls;
  std::string name;  ///< empty for unnamed pieces (terrain, obstacles, blocks)
  float x = 0, y = 0;
  float rotation = 0;  ///< degrees, clockwise on screen
  float scaleX = 1, scaleY = 1;
  float skewX = 0, skewY = 0;  ///< degrees
  bool visible = true;
  PieceSettings physics;
  /// A shape drawn for this placement, replacing the class outline (only for
  /// classes whose shape is drawn per placement). Empty: the class outline.
  std::vector<std::vector<shapes::Point>> outline;
};

enum class JointKind { Wheel, Weld, Revolute };

/// A joint as placed: its anchor in world pixels and the two pieces it links.
struct JointData {
  std::string cls;
  std::string name;
  JointKind kind = JointKind::Weld;
  std::string pieceA, pieceB;
  float x = 0, y = 0;
  bool collideConnected = false;
  float axisX = 0, axisY = 1;  ///< wheel: suspension axis in world space
  float frequency = 0;  ///< hertz; wheel suspension or weld softness (0: rigid weld)
  float dampingRatio = 0;
  bool enableLimit = false;
  float lower = 0, upper = 0;  ///< revolute: degrees; wheel: pixels along the axis
};

/// One level file, parsed and checked, with its vehicles placed.
struct LevelData {
  std::string source;  ///< file name, for messages
  int version = 0;
  int level = 0;
  std::string worldClass;
  WorldSettings settings;
  std::vector<PieceData> pieces;  ///< in placed order
  std::vector<JointData> joints;  ///< in placed order
};

/// Vehicle templates by name ("bike", "truck", "third"), in template coordinates.
struct VehicleTemplate {
  std::vector<PieceData> pieces;
  std::vector<JointData> joints;
};
using VehicleTemplates = std::map<std::string, VehicleTemplate>;

/// The level file format this build reads.
inline constexpr int kLevelFileVersion = 1;

/// Parses the vehicle template file. Throws LevelFileError.
VehicleTemplates parseVehicleTemplates(const std::string& text, const std::string& sourceName);

/// How much of a level's contents parseLevel holds the file to.
enum class ContentCheck {
  Level,       ///< exactly what the level holds (the ten shipped levels)
  FormatOnly,  ///< any number of slabs, obstacles, blocks and targets (made-up courses)
};

/// Parses and checks one level file against its level's contents, placing the
/// vehicles from `templates`. Throws LevelFileError naming file, item and field.
/// With ContentCheck::FormatOnly every item and field is checked as for a
/// shipped level, and the vehicles must be placed, but the counts of classes
/// are free; targets are still named bomb1 to bombN with the level's letter.
LevelData parseLevel(const std::string& text, const std::string& sourceName,
                     const VehicleTemplates& templates, ContentCheck check = ContentCheck::Level);

/// File name of level N inside the asset directory ("levels/level1.json").
std::filesystem::path levelPath(const std::filesystem::path& assetDir, int level);
std::filesystem::path vehicleTemplatePath(const std::filesystem::path& assetDir);

/// Reads, parses and checks level N (1..10). Throws LevelFileError.
LevelData loadLevelData(const std::filesystem::path& assetDir, int level);

/// Reads a level file by path, with the vehicle templates of `assetDir`, and
/// checks it with ContentCheck::FormatOnly. For benchmarks and tests of
/// courses other than the ten (the level tool's `--repeat`); the game itself
/// only loads levels by number. Throws LevelFileError.
LevelData loadLevelFile(const std::filesystem::path& assetDir, const std::filesystem::path& file);

}  // namespace stuntline::world
