#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace stuntline::world {

enum class VehicleKind { Bike, Truck, Third };

/// A named item of a vehicle and the class it must have.
struct NamedItem {
  std::string_view name;
  std::string_view cls;
};

/// The pieces of one vehicle by role, by instance name. Empty names mean the
/// vehicle has no piece in that role.
struct VehicleRoles {
  std::string_view templateName;  ///< the key of the vehicle in the template file
  std::string_view chassis;
  std::string_view frontWheel;
  std::string_view rearWheel;
  std::string_view head;
  std::span<const std::string_view> riders;  ///< rider pieces other than the head
  std::span<const std::string_view> crush;   ///< tested against targets, in this order
  std::array<std::string_view, 2> wheelJoints;
  std::string_view flame;
  std::span<const NamedItem> pieces;  ///< every piece, flame included
  std::span<const NamedItem> joints;  ///< every joint
};

namespace roles {
inline constexpr std::array<std::string_view, 3> kBikeRiders{"leggy", "leggyx", "leggyz"};
inline constexpr std::array<std::string_view, 7> kBikeCrush{"fw",  "carObj2", "cylin", "bw",
                                                            "leggy", "leggyx", "leggyz"};
inline constexpr std::array<NamedItem, 8> kBikePieces{{{"carObj2", "bzbike"},
                                                       {"fw", "bztyre"},
                                                       {"bw", "bztyre"},
                                                       {"cylin", "bzbodyex"},
                                                       {"leggy", "bzbody"},
                                                       {"leggyx", "bzbikesok2"},
                                                       {"leggyz", "bzbikeshok1"},
                                                       {"fired", "fire10"}}};
inline constexpr std::array<NamedItem, 8> kBikeJoints{{{"joint1bk", "jointwbike"},
                                                       {"joint2bk", "jointwbike"},
                                                       {"joint3", "jointwbike"},
                                                       {"joint4", "jointwbike"},
                                                       {"joint5", "jointparts"},
                                                       {"joint6", "jointparts"},
                                                       {"joint7", "jointparts"},
                                                       {"joint8", "jointparts"}}};

inline constexpr std::array<std::string_view, 2> kTruckRiders{"leggyg", "leggyg1"};
inline constexpr std::array<std::string_view, 6> kTruckCrush{"fwg",    "carObj2g", "bwg",
                                                             "cyling", "leggyg",   "leggyg1"};
inline constexpr std::array<NamedItem, 7> kTruckPieces{{{"carObj2g", "bzbike1"},
                                                        {"fwg", "bztyre1"},
                                                        {"bwg", "bztyre1"},
                                                        {"cyling", "bzbody1"},
                                                        {"leggyg", "bzextraleg1"},
                                                        {"leggyg1", "bzlegleg"},
                                                        {"fired1", "fire10"}}};
inline constexpr std::array<NamedItem, 6> kTruckJoints{{{"joint1tr", "jointwtruck"},
                                                        {"joint2tr", "jointwtruck"},
                                                        {"joint3tr", "jointparts"},
                                                        {"joint4tr", "jointparts"},
                                                        {"joint5tr", "jointparts"},
                                                        {"joint6tr", "jointparts"}}};

inline constexpr std::array<NamedItem, 3> kThirdPieces{
    {{"carObj2z", "bztruckbody3"}, {"fwz", "bztyre3"}, {"bwz", "bztyre3"}}};
inline constexpr std::array<NamedItem, 2> kThirdJoints{{{"joint1z", "jointnm"}, {"joint2z", "jointnm"}}};
}  // namespace roles

inline constexpr std::array<VehicleRoles, 3> kVehicleRoles{{
    {"bike", "carObj2", "fw", "bw", "cylin", roles::kBikeRiders, roles::kBikeCrush,
     {"joint1bk", "joint2bk"}, "fired", roles::kBikePieces, roles::kBikeJoints},
    {"truck", "carObj2g", "fwg", "bwg", "cyling", roles::kTruckRiders, roles::kTruckCrush,
     {"joint1tr", "joint2tr"}, "fired1", roles::kTruckPieces, roles::kTruckJoints},
    {"third", "carObj2z", "fwz", "bwz", "", {}, {}, {"joint1z", "joint2z"}, "",
     roles::kThirdPieces, roles::kThirdJoints},
}};

inline const VehicleRoles& vehicleRoles(VehicleKind kind) {
  return kVehicleRoles[static_cast<int>(kind)];
}

/// The pieces that raise begin-contact events.
inline constexpr std::array<std::string_view, 5> kContactPieces{"fw", "cylin", "fwg", "cyling",
                                                                "fwz"};

namespace detail {
/// For each first byte, a bit for each length (up to 31) that a vehicle
/// piece's name (or class) beginning with it has: most other names are
/// told apart by these two alone, without comparing any text.
template <bool ByClass>
constexpr std::array<std::uint32_t, 256> vehiclePieceShapes() {
  std::array<std::uint32_t, 256> shapes{};
  for (const VehicleRoles& roles : kVehicleRoles)
    for (const NamedItem& item : roles.pieces) {
      const std::string_view text = ByClass ? item.cls : item.name;
      if (text.empty() || text.size() > 31)
        throw "a vehicle piece's name and class are 1 to 31 bytes";
      shapes[static_cast<unsigned char>(text[0])] |= std::uint32_t{1} << (text.size() & 31);
    }
  return shapes;
}

template <bool ByClass>
inline constexpr std::array<std::uint32_t, 256> kVehiclePieceShapes = vehiclePieceShapes<ByClass>();

template <bool ByClass>
constexpr bool isVehiclePieceText(std::string_view text) {
  const std::array<std::uint32_t, 256>& kShapes = kVehiclePieceShapes<ByClass>;
  if (text.empty() || text.size() > 31 ||
      !((kShapes[static_cast<unsigned char>(text[0])] >> text.size()) & 1))
    return false;
  for (const VehicleRoles& roles : kVehicleRoles)
    for (const NamedItem& item : roles.pieces)
      if ((ByClass ? item.cls : item.name) == text) return true;
  return false;
}
}  // namespace detail

/// Whether `name` names a piece of any vehicle.
constexpr bool isVehiclePieceName(std::string_view name) {
  return detail::isVehiclePieceText<false>(name);
}

/// Whether `cls` is the class of a piece of any vehicle.
constexpr bool isVehiclePieceClass(std::string_view cls) {
  return detail::isVehiclePieceText<true>(cls);
}

}  // namespace stuntline::world
