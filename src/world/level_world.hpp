#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "runtime/display.hpp"
#include "runtime/signal.hpp"
#include "world/ghost_figure.hpp"
#include "world/level_data.hpp"
#include "world/piece.hpp"
#include "world/vehicle_roles.hpp"

class b2World;
class b2Joint;

namespace stuntline::world {

/// An effect clip dropped into the level world: it plays by itself where it
/// was put and lives until the world is destroyed. Not a physics piece.
struct Effect {
  std::string cls;  ///< crush, bounce, boom013
  float x = 0, y = 0;  ///< world pixels
  std::uint64_t bornAtStep = 0;  ///< the world's step count when it was added
};

/// A joint placed between two pieces.
struct Joint {
  std::string cls;
  std::string name;
  JointKind kind = JointKind::Weld;
  Piece* pieceA = nullptr;
  Piece* pieceB = nullptr;
  b2Joint* joint = nullptr;  ///< nullptr once removed
  bool removing = false;  ///< removal asked for during a step, done after it
};

/// The pieces of one vehicle by role, resolved in a built world.
struct VehicleAssembly {
  VehicleKind kind = VehicleKind::Bike;
  Piece* chassis = nullptr;
  Piece* frontWheel = nullptr;
  Piece* rearWheel = nullptr;
  Piece* head = nullptr;  ///< nullptr for the third vehicle
  std::vector<Piece*> riders;  ///< rider pieces other than the head
  std::vector<Piece*> crush;  ///< tested against the targets, in order
  std::vector<std::string> wheelJoints;
  Piece* flame = nullptr;  ///< nullptr for the third vehicle
};

/// Room for values that stay where they are put: a chunk is never grown past
/// the room it was made with, so views into it stay valid while it lives.
template <class T>
class StableRoom {
 public:
  /// `n` fresh values next to one another.
  std::span<T> take(std::size_t n) {
    if (chunks_.empty() || chunks_.back().capacity() - chunks_.back().size() < n)
      chunks_.emplace_back().reserve(std::max<std::size_t>(n, kChunk));
    std::vector<T>& chunk = chunks_.back();
    chunk.resize(chunk.size() + n);
    return std::span<T>(chunk).last(n);
  }

 private:
  static constexpr std::size_t kChunk = 512;
  std::vector<std::vector<T>> chunks_;
};

/// One level's physics world with every placed piece, built anew on each
/// entry to the level screen and destroyed on leaving it. Works in the game's
/// y-down frame: metres = pixels / scale, gravity (0, 10), positive angles
/// turn clockwise on screen.
///
/// Changes to the physics world asked for during step() (from a contact
/// handler) are queued and carried out right after the step, in order.
class LevelWorld : public runtime::WorldView {
 public:
  /// Ends a piece's life; its memory is the world's, one block for all.
  struct PieceEnd {
    void operator()(Piece* piece) const { piece->~Piece(); }
  };
  using PlacedPiece = std::unique_ptr<Piece, PieceEnd>;

  /// Builds every piece and joint of `data`. Throws LevelFileError if a
  /// piece could not be built (a joint naming a piece the data lacks) or a
  /// vehicle is placed out of the course's reach (see withinReach).
  explicit LevelWorld(const LevelData& data);
  ~LevelWorld() override;
  LevelWorld(const LevelWorld&) = delete;
  LevelWorld& operator=(const LevelWorld&) = delete;

  /// Reads level N from `assetDir`/levels and builds it. Throws LevelFileError.
  static std::unique_ptr<LevelWorld> load(const std::filesystem::path& assetDir, int level);

  int level() const { return level_; }
  const std::string& worldClass() const { return worldClass_; }
  const WorldSettings& settings() const { return settings_; }

  /// One fixed step: contacts are raised inside it, drawn transforms of moving
  /// pieces follow their bodies after it, then queued changes are made.
  void step();
  bool inStep() const { return inStep_; }
  std::uint64_t stepCount() const { return steps_; }

  /// The rectangle in world pixels around every piece that belongs to no
  /// vehicle, as placed.
  runtime::Rect courseBounds() const { return course_; }
  /// Whether a point in world pixels is still in the world: finite, at most
  /// one screen height below the course's lowest point and at most one
  /// screen width beyond either end of it. Above, the sky has no limit.
  bool withinReach(float x, float y) const;
  /// Why the physics broke down (a body's state turned non-finite), or
  /// empty. Such a body is put back where it last stood and made static,
  /// its joints taken out, and the world steps no more, so nothing
  /// non-finite ever reaches the game.
  const std::string& fault() const { return fault_; }

  /// A piece still in the world by instance name, or nullptr.
  Piece* piece(const std::string& name) const;
  /// Pieces still in the world, in placed order.
  std::vector<Piece*> pieces() const;
  /// Every piece ever placed, in placed order, removed ones included.
  const std::vector<PlacedPiece>& placedPieces() const { return pieces_; }

  /// A joint still in the world, or nullptr.
  const Joint* joint(const std::string& name) const;
  std::vector<const Joint*> joints() const;
  /// Takes a joint out of the world; during a step it is gone from view at
  /// once and destroyed right after the step. Absent joints: nothing happens.
  void removeJoint(const std::string& name);
  /// Takes a piece and its body out of the world (deferred inside a step like
  /// removeJoint); joints on it go too.
  void removePiece(const std::string& name);

  /// The world's offset on the level screen, in pixels (written by the camera).
  Vec2 offset() const { return offset_; }
  /// The offset as it stood when the latest step began, for drawing in
  /// between two steps. The first offset ever set counts as both: placing
  /// the camera is no motion to draw.
  Vec2 previousOffset() const { return previousOffset_; }
  void setOffset(float x, float y) {
    offset_ = {x, y};
    if (!offsetSet_) previousOffset_ = offset_;
    offsetSet_ = true;
  }

  /// Adds an effect clip at a point in world pixels.
  void addEffect(const std::string& cls, float x, float y);
  const std::vector<Effect>& effects() const { return effects_; }
  /// Raised for every effect added (e.g. for a trace).
  runtime::Signal<const Effect&>& effectAdded() { return effectAdded_; }

  VehicleAssembly vehicle(VehicleKind kind) const;

  /// The ghost of a recorded run drawn with the world; hidden until a run shows it.
  GhostFigure& ghost() { return ghost_; }
  const GhostFigure& ghost() const { return ghost_; }

  b2World& physics() { return *physics_; }

 private:
  friend class Piece;
  struct RemoveJoint {
    Joint* joint;
  };
  struct RemovePiece {
    Piece* piece;
  };
  struct MakeStatic {
    Piece* piece;
  };
  using Change = std::variant<RemoveJoint, RemovePiece, MakeStatic>;
  class ContactRouter;

  void buildPiece(const PieceData& data);
  struct NameSlot {
    std::string_view name;   ///< kept by the piece
    Piece* piece = nullptr;  ///< nullptr: a free slot
  };
  /// The slot of `name` in the name index: its own, or the free one where it would go.
  NameSlot& nameSlot(std::string_view name);
  const NameSlot& nameSlot(std::string_view name) const;
  /// The piece placed with `name`, removed or not; nullptr when none.
  Piece* named(std::string_view name) const;
  void buildJoint(const JointData& data);
  void destroyJoint(Joint& joint);
  void destroyPiece(Piece& piece);
  void makeStatic(Piece& piece);
  /// Stops a piece whose body state turned non-finite in the last step.
  void freeze(Piece& piece);
  void defer(Change change) { pending_.push_back(std::move(change)); }

  int level_ = 0;
  std::string worldClass_;
  WorldSettings settings_;
  std::unique_ptr<b2World> physics_;
  std::unique_ptr<ContactRouter> router_;
  b2Body* fixedSensors_ = nullptr;  // the one static body of every fixed sensor piece
  // Every piece in one block, in placed order; their outlines' placed
  // polygons in outline rooms. Both outlive pieces_, which ends each piece.
  std::unique_ptr<std::byte[]> pieceBlock_;
  StableRoom<std::span<const shapes::Point>> outlinePolygons_;
  StableRoom<shapes::Point> outlinePoints_;
  std::vector<PlacedPiece> pieces_;
  std::vector<Piece*> moving_;  // pieces placed with a body that is not static, in placed order
  /// Named pieces by name, one slot each in an open-addressed table.
  std::vector<NameSlot> byName_;
  /// Room made for every joint of the data first, so none ever moves.
  std::vector<Joint> joints_;
  std::vector<Change> pending_;
  std::vector<Change> applying_;  // pending_ of the step that just ended, being applied
  std::vector<Effect> effects_;
  runtime::Signal<const Effect&> effectAdded_;
  runtime::Rect course_;
  std::string fault_;
  Vec2 offset_;
  Vec2 previousOffset_;
  bool offsetSet_ = false;
  std::uint64_t steps_ = 0;
  bool inStep_ = false;
  GhostFigure ghost_;
};

}  // namespace stuntline::world
