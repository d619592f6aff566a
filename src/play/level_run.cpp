/*
 * Runs one play of a level: held buttons become pushes on the vehicle, crushed targets and
 * upside-down frames become score, and contacts become a finish or a crash that leads to another
 * screen. setUp has to come first, since it stores the screen and world the rest works on and
 * attaches the listeners. From then on the frame signal drives the held buttons, runStep and
 * updateView, and a separate timer drives the clock. crashed_ marks a run as decided, by a finish
 * as well as by a crash, so the first outcome stands; its end step follows after a delay.
 */
#include "play/level_run.hpp"

#include <cassert>
#include <cmath>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "play/race_clock.hpp"

namespace stuntline::play {

namespace {

// Drive controls, applied once per displayed frame and not scaled by its length.
constexpr float kForwardImpulse = 7;   // N s, along +x
constexpr float kForwardSpeedCap = 7;  // m/s: no forward push strictly above it
constexpr float kBackImpulse = -0.3f;  // N s
constexpr float kBikeTorqueLeft = -40, kBikeTorqueRight = 20;  // N m, positive clockwise
constexpr float kTruckTorqueLeft = -25, kTruckTorqueRight = 15;

constexpr std::uint32_t kPointsPerTarget = 10;
// Paid for each displayed frame spent upside down, not once a flip: ten such frames give 200.
constexpr std::uint32_t kPointsPerFlipFrame = 20;
constexpr float kUpsideDown = 170;  // degrees either way
constexpr float kCameraX = 150, kCameraY = 250;
constexpr int kClockPeriodMs = 100;
constexpr int kFinishDelayMs = 100;
constexpr int kCrashDelayMs = 1000;
constexpr float kBoomOffset = 80;

/// Appends `v` with one decimal; a negative zero reads "0.0".
void appendOneDecimal(std::string& out, float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(v));
  // A small negative such as -0.04 also prints as "-0.0", so the text is compared and not the
  // value.
  out += std::strcmp(buf, "-0.0") == 0 ? "0.0" : buf;
}

}  // namespace

LevelRun::LevelRun(const LevelParams& params, RunHost& host) : params_(params), host_(host) {
  // The callbacks are set once and hold this, so the run has to stay at one address; setUp and
  // press merely attach them.
  runStep_.setCallback([this] { runStep(); });
  updateView_.setCallback([this] { updateView(); });
  timerTick_.setCallback([this] { timerTickHandler(); });
  for (int i = 0; i < 4; ++i) {
    const Drive d = static_cast<Drive>(i);
    actions_[i].setCallback([this, d] { action(d); });
    // The end of a press stops the button's action and this listener too, which thus detaches
    // itself from inside its own callback.
    releases_[i].setCallback([this, i] {
      actions_[i].detach();
      releases_[i].detach();
    });
  }
  effectLog_.setCallback([this](const world::Effect& e) {
    eventText_.assign("effect ").append(e.cls).append(" ");
    appendOneDecimal(eventText_, e.x);
    eventText_ += ' ';
    appendOneDecimal(eventText_, e.y);
    host_.platform.events.event(eventText_);
  });
}

LevelRun::~LevelRun() = default;

std::string_view LevelRun::button(Drive d) const {
  switch (d) {
    case Drive::Up: return params_.up;
    case Drive::Down: return params_.down;
    case Drive::Left: return params_.left;
    case Drive::Right: return params_.right;
  }
  return {};
}

world::Piece* LevelRun::piece(std::string_view name) const {
  return world_->piece(std::string(name));
}

void LevelRun::setUp(runtime::Screen& screen, world::LevelWorld& world, bool truck) {
  // Ends an earlier run first, so that its listeners and a waiting end step cannot act on the new
  // one.
  stop();
  screen_ = &screen;
  world_ = &world;
  truck_ = truck;
  outcome_ = Outcome::None;
  crushed_ = 0;
  flipFrames_ = 0;
  upsideDown_ = false;
  landing_.reset();
  bike_ = world.vehicle(world::VehicleKind::Bike);
  truck_v_ = world.vehicle(world::VehicleKind::Truck);
  third_ = world.vehicle(world::VehicleKind::Third);
  scoreText_ = &screen.get(std::string(params_.scoreText));
  timeText_ = &screen.get(std::string(params_.timeText));
  turbo_ = &screen.get(std::string(params_.turbo));
  effectLog_.attachTo(world.effectAdded());

  crashed_ = false;
  if (bike_.flame != nullptr) bike_.flame->hide();
  if (truck_v_.flame != nullptr) truck_v_.flame->hide();
  turbo_->hide();
  // The crash sound is a library sound played by class, so making it needs no handle.
  screen.get(std::string(params_.moreGames)).setPressHandler([this] { host_.openMoreGames(); });
  wireDrive(screen);
  clockTimer_ = host_.platform.scheduler.every(kClockPeriodMs);
  timerTick_.attachTo(clockTimer_->tick());
  timerCount_ = 0;
  runStep_.attachTo(host_.platform.scheduler.frame());

  people_.clear();
  for (int i = 1; i <= params_.targetCount; ++i) {
    world::Piece* target = piece("bomb" + std::to_string(i) + params_.letter);
    assert(target != nullptr);
    // Where assert is compiled out, a missing target is left out of the list. people_ must hold no
    // null, as targetTest and standing use its entries unchecked.
    if (target != nullptr) people_.push_back(target);
  }
  // A copy, so the erase below leaves the vehicle's own list whole.
  crushPieces_ = truck_ ? truck_v_.crush : bike_.crush;
  if (truck_ && !params_.truckCrushesWithLeggyg1) std::erase_if(crushPieces_, [](world::Piece* p) {
    return p->name() == "leggyg1";
  });
  // Room for one rectangle per crusher spares targetTest an allocation during the run.
  crusherBounds_.reserve(crushPieces_.size());

  scoreText_->setText("0");
  screen.get(std::string(params_.replay)).setPressHandler([this] { exitTo(params_.replayRelay); });
  screen.get(std::string(params_.menu)).setPressHandler([this] { exitTo(params_.menuRelay); });
  updateView_.attachTo(host_.platform.scheduler.frame());

  contacts_.clear();
  auto on = [this](world::Piece* source, std::function<void(world::Piece&)> rule) {
    if (source == nullptr) return;
    // Held by pointer, so a listener keeps its address when contacts_ grows.
    auto listener = std::make_unique<runtime::Listener<world::Piece&>>(std::move(rule));
    listener->attachTo(source->beginContact());
    contacts_.push_back(std::move(listener));
  };
  auto isBlock = [](const world::Piece& other) { return other.className() == "block"; };
  auto isCrashSurface = [this](const world::Piece& other) {
    const std::string& cls = other.className();
    for (std::string_view terrain : params_.terrainClasses)
      if (cls == terrain) return true;
    // Matches obstacle1a to obstacle1l; the length test keeps out the bare "obstacle1" and longer
    // names.
    return cls.size() == 10 && cls.compare(0, 9, "obstacle1") == 0 && cls[9] >= 'a' && cls[9] <= 'l';
  };
  // The last of the obstacle classes above: a head crashes on it anyway, a front wheel just where
  // frontWheelStrike is set.
  auto isWrecker = [](const world::Piece& other) { return other.className() == "obstacle1l"; };

  // The rules outlive setUp, so they copy the helper lambdas; captured by reference, these would
  // dangle. Both vehicles get their rules, whichever is driven.
  on(third_.frontWheel, [=, this](world::Piece& o) { if (isBlock(o)) finish(Outcome::ThirdFinish); });
  on(truck_v_.frontWheel, [=, this](world::Piece& o) { if (isBlock(o)) finish(Outcome::Finish); });
  constexpr CrashCause head = CrashCause::HeadStrike, spikes = CrashCause::Spikes;
  on(truck_v_.head, [=, this](world::Piece& o) { if (isCrashSurface(o)) crash(truck_v_, false, head); });
  if (params_.frontWheelStrike)
    on(truck_v_.frontWheel, [=, this](world::Piece& o) { if (isWrecker(o)) crash(truck_v_, false, spikes); });
  on(bike_.frontWheel, [=, this](world::Piece& o) { if (isBlock(o)) finish(Outcome::Finish); });
  on(bike_.head, [=, this](world::Piece& o) { if (isCrashSurface(o)) crash(bike_, true, head); });
  if (params_.frontWheelStrike)
    on(bike_.frontWheel, [=, this](world::Piece& o) { if (isWrecker(o)) crash(bike_, true, spikes); });
}

void LevelRun::wireDrive(runtime::Screen& screen) {
  for (int i = 0; i < 4; ++i) {
    const Drive d = static_cast<Drive>(i);
    screen.get(std::string(button(d))).setPressHandler([this, d] { press(d); });
  }
}

void LevelRun::press(Drive d) {
  const auto i = static_cast<std::size_t>(d);
  actions_[i].attachTo(host_.platform.scheduler.frame());
  // The action runs until the press ends: the mouse going up anywhere, or the
  // finger that pressed lifting (while no other finger holds the button).
  releases_[i].attachTo(host_.platform.stage.pressEnd());
}

void LevelRun::action(Drive d) {
  world::Piece& body = chassis();
  switch (d) {
    case Drive::Up:
      // The speed itself is not clipped: just below the cap the full push is still given and may
      // carry the vehicle past it. Backward pushes have no cap.
      if (body.linearVelocity().x > kForwardSpeedCap) body.applyLinearImpulseAtCenter(0, 0);
      else body.applyLinearImpulseAtCenter(kForwardImpulse, 0);
      break;
    case Drive::Down: body.applyLinearImpulseAtCenter(kBackImpulse, 0); break;
    case Drive::Left: body.applyTorque(truck_ ? kTruckTorqueLeft : kBikeTorqueLeft); break;
    case Drive::Right: body.applyTorque(truck_ ? kTruckTorqueRight : kBikeTorqueRight); break;
  }
}

void LevelRun::stop() {
  // Voids end steps still waiting: one scheduled under id 3 does nothing once the id is 4.
  ++runId_;
  runStep_.detach();
  updateView_.detach();
  timerTick_.detach();
  for (auto& a : actions_) a.detach();
  for (auto& r : releases_) r.detach();
}

void LevelRun::runStep() {
  // True means that this call has just ended the run. Once an outcome stands it returns false, so
  // targets can still be crushed and scored until the end step.
  if (outOfWorld()) return;
  // Comes before targetTest, so a threshold reached by a crush shows the button on the next frame.
  if (score_ >= params_.turboThreshold) turbo_->show();
  targetTest();
  housekeeping();
  // The sample is taken before crashed_ is looked at, so the watch gets one speed per frame even
  // after the outcome.
  if (const float impact = landing_.sample(chassis().linearVelocity().y); impact > 0 && !crashed_)
    note({RideNote::Kind::Landing, {}, impact});
}

void LevelRun::targetTest() {
  world::Piece* brake = params_.crushBrake == BrakePiece::Chassis
                            ? &chassis()
                            : (truck_ ? truck_v_.head : bike_.head);
  // Nothing moves during the test, so each crusher's bounds are worked out once.
  crusherBounds_.clear();
  for (world::Piece* crusher : crushPieces_) crusherBounds_.push_back(crusher->screenBounds());
  for (world::Piece* target : people_) {
    // Crushed targets stay in people_ and are passed over here, which also lets standing count the
    // rest.
    if (target->removed()) continue;
    const runtime::Rect bounds = target->screenBounds();
    for (const runtime::Rect& crusher : crusherBounds_) {
      if (!crusher.overlaps(bounds)) continue;
      brake->setLinearVelocityX(0);
      // Placed before the removal, while the target is still in the world to give its position.
      addEffect("crush", target->x(), target->y());
      world_->removePiece(target->name());
      score_ += kPointsPerTarget;
      ++crushed_;
      showScore();
      chassis().applyLinearImpulseAtCenter(0, 0);
      note({RideNote::Kind::Crush});
      // One crusher is enough: a target under two of them still gives 10 points, not 20.
      break;
    }
  }
}

void LevelRun::housekeeping() {
  const world::VehicleAssembly& idle = truck_ ? bike_ : truck_v_;
  // The idle vehicle and the third one are hidden and held still on each frame, so a piece shown
  // in between vanishes again. The cast gives both pointers one type, which the braced list needs.
  for (const world::VehicleAssembly* v : {&idle, static_cast<const world::VehicleAssembly*>(&third_)}) {
    for (world::Piece* p : {v->chassis, v->frontWheel, v->rearWheel, v->head})
      if (p != nullptr) p->hide();
    for (world::Piece* p : v->riders) p->hide();
    if (v->chassis != nullptr) v->chassis->setStatic();
  }
}

void LevelRun::updateView() {
  bool flipping = false;
  // Either chassis scores when upside down, but just the driven one counts as flipping for the
  // note below.
  for (world::Piece* c : {bike_.chassis, truck_v_.chassis}) {
    if (c == nullptr) continue;
    const float r = c->rotation();
    if (r >= kUpsideDown || r <= -kUpsideDown) {
      addEffect("bounce", c->x() + params_.flipEffectOffset, c->y());
      score_ += kPointsPerFlipFrame;
      ++flipFrames_;
      showScore();
      flipping = flipping || c == &chassis();
    }
  }
  // upsideDown_ still holds the last frame's answer here, so the note goes out once as the vehicle
  // turns over, while the points go on.
  if (flipping && !upsideDown_ && !crashed_) note({RideNote::Kind::Flip});
  upsideDown_ = flipping;
  // Keyboard focus needs nothing here: the runtime sends keys to the game itself.
  world::Piece& c = chassis();
  // Offset and chassis position add up to (150, 250): a chassis at (1000, 400) gives (-850, -150),
  // which keeps it at one place in the view.
  world_->setOffset(kCameraX - c.x(), kCameraY - c.y());
}

void LevelRun::showScore() {
  char digits[16];
  // to_chars writes no closing null, so the length comes from the end pointer it returns.
  scoreText_->setText(
      std::string_view(digits, std::to_chars(digits, digits + sizeof digits, score_).ptr - digits));
}

void LevelRun::timerTickHandler() {
  // Counts ticks and does not measure time. It runs on after a finish or crash until stop detaches
  // it.
  timerCount_ += kClockPeriodMs;
  showtime_.clear();
  appendTimeCode(showtime_, timerCount_);
  timeText_->setText(showtime_);
}

bool LevelRun::outOfWorld() {
  if (crashed_) return false;
  const world::VehicleAssembly& v = truck_ ? truck_v_ : bike_;
  CrashCause cause = CrashCause::LeftTheWorld;
  // A physics fault is looked at before the position and ends the run even when the chassis is
  // within reach.
  if (const std::string& fault = world_->fault(); !fault.empty()) {
    std::cerr << "stuntline: level " << params_.number << ": " << fault
              << "; the run ends as a crash\n";
    cause = CrashCause::PhysicsFault;
  } else if (world_->withinReach(v.chassis->x(), v.chassis->y())) {
    return false;
  }
  crash(v, !truck_, cause);
  return true;
}

void LevelRun::scheduleEndStep(int delayMs, Outcome outcome) {
  // The callback keeps the id of the run that scheduled it, and reads this when it fires, so the
  // object has to live through the delay.
  host_.platform.scheduler.after(delayMs, [this, outcome, run = runId_] {
    if (run == runId_) endStep(outcome);
  });
}

void LevelRun::finish(Outcome outcome) {
  if (crashed_) return;
  scheduleEndStep(kFinishDelayMs, outcome);
  // Set for a finish too, which keeps a crash during the delay from replacing the result.
  crashed_ = true;
  outcome_ = outcome;
  host_.platform.events.event(outcome == Outcome::ThirdFinish ? "gwwin" : "finish");
}

void LevelRun::crash(const world::VehicleAssembly& v, bool isBike, CrashCause cause) {
  if (crashed_) return;
  host_.platform.audio.play("CrashCar", 0, 0);
  // Takes away the horizontal speed alone; the pieces keep their vertical motion. The three are
  // used unchecked, so a vehicle that can crash must have them.
  for (world::Piece* p : {v.chassis, v.frontWheel, v.rearWheel}) p->setLinearVelocityX(0);
  const CrashEffect effect = isBike ? params_.bikeCrashEffect : params_.truckCrashEffect;
  // Stays null for CrashEffect::None, as for the bike at level 9, and no explosion is added.
  world::Piece* beside = effect == CrashEffect::Chassis ? v.chassis
                         : effect == CrashEffect::Head  ? v.head
                                                        : nullptr;
  if (beside != nullptr) addEffect("boom013", beside->x() + kBoomOffset, beside->y());
  for (const std::string& joint : v.wheelJoints) world_->removeJoint(joint);
  if (isBike)
    for (std::string_view name : params_.bikeCrashHides)
      if (!name.empty())
        if (world::Piece* p = piece(name)) p->hide();
  scheduleEndStep(kCrashDelayMs, Outcome::Crash);
  crashed_ = true;
  outcome_ = Outcome::Crash;
  cause_ = cause;
  host_.platform.events.event("crash");
  note({RideNote::Kind::Crash, cause});
}

void LevelRun::endStep(Outcome outcome) {
  // An end step whose level is no longer shown does nothing at all.
  if (!host_.isShown(params_.levelScreen)) return;
  // Detaches the listeners before goTo changes the screen they work on.
  stop();
  switch (outcome) {
    case Outcome::Finish: host_.goTo(std::string(params_.winScreen)); break;
    case Outcome::ThirdFinish: host_.goTo("gwwin"); break;
    case Outcome::Crash:
      // A crash clears the score before the screen changes; a finish leaves it standing.
      score_ = 0;
      host_.goTo(std::string(params_.crashScreen));
      break;
    case Outcome::None: break;
  }
}

void LevelRun::exitTo(std::string_view relay) {
  // Also voids a waiting end step, so leaving during the crash delay is not followed by a second
  // change of screen.
  stop();
  score_ = 0;
  host_.goTo(std::string(relay));
}

void LevelRun::addEffect(const std::string& cls, float x, float y) { world_->addEffect(cls, x, y); }

int LevelRun::standing() const {
  int n = 0;
  for (const world::Piece* p : people_) n += !p->removed();
  return n;
}

nlohmann::ordered_json LevelRun::state() const {
  // An ordered object keeps its keys in the order they are added here. Chassis and offset are read
  // unchecked, so setUp must have run.
  nlohmann::ordered_json j;
  j["level"] = params_.number;
  j["crashed"] = crashed_;
  j["score"] = score_;
  j["timerCount"] = timerCount_;
  j["targets"] = standing();
  // Three decimals are plenty to read and keep traces short.
  auto r = [](float v) { return std::round(static_cast<double>(v) * 1000) / 1000; };
  const world::Piece& c = chassis();
  const world::Vec2 v = c.linearVelocity();
  j["chassis"] = {{"x", r(c.x())}, {"y", r(c.y())}, {"rotation", r(c.rotation())},
                  {"vx", r(v.x)}, {"vy", r(v.y)}};
  const world::Vec2 o = world_->offset();
  j["offset"] = {{"x", r(o.x)}, {"y", r(o.y)}};
  return j;
}

}  // namespace stuntline::play
