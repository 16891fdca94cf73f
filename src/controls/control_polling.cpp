// Whether a control code, or a player's bound control slot, is held at this moment. Nothing is
// kept between calls: every call reads the keyboard and the sticks afresh.
#include "controls/controls.h"
#include "controls/stick_reading.h"
#include "platform/input.h"
#include "platform/joystick.h"

namespace cv {

namespace {

constexpr int kFirstHeldKey = 10, kLastHeldKey = 254;
constexpr int kFirstStickCode = 300, kPastStickCodes = 500;
constexpr int kPlayers = 4, kSlotsPerPlayer = 20;

// The hat reading h (a fraction of a clockwise turn, -1 centred) lies in the direction's range;
// the ranges overlap, so a diagonal holds both of its neighbours.
bool HatHolds(int part, float h) {
  switch (part) {
    case stick_reading::kHatUp: return (h >= 0.0f && h < 0.2f) || h > 0.8f;
    case stick_reading::kHatRight: return h > 0.1f && h < 0.4f;
    case stick_reading::kHatDown: return h > 0.3f && h < 0.7f;
    case stick_reading::kHatLeft: return h > 0.6f && h < 0.9f;
    default: return false;
  }
}

}  // namespace

int key(int code) {
  if (code >= kFirstHeldKey && code <= kLastHeldKey && plat::KeyDown(code)) return 1;
  // Also keeps negative codes away from the stick tables.
  if (code < kFirstStickCode || code >= kPastStickCodes) return 0;

  const int stick = code / 50 - 5;  // 1 to 4
  const int part = code % 50;
  const int port = stick - 1;
  if (StickOn[static_cast<size_t>(stick)] == 0) return 0;
  // An unplugged pad is released: its axes no longer read its rest values.
  if (!plat::JoyPresent(port)) return 0;

  if (part < 2 * stick_reading::kAxisCount) {
    const int k = part / 2;
    const float reading = stick_reading::Reading(port, k);
    const float rest = stick_reading::Rest(stick, k);
    const bool held = part % 2 == 0 ? stick_reading::BelowRest(reading, rest)
                                    : stick_reading::AboveRest(reading, rest);
    return held ? 1 : 0;
  }
  if (part == stick_reading::kHatUp || part == stick_reading::kHatRight ||
      part == stick_reading::kHatDown || part == stick_reading::kHatLeft) {
    // A hat that was not centred at start-up cannot be trusted to report directions.
    if (StickHat[static_cast<size_t>(stick)] != 1) return 0;
    return HatHolds(part, plat::JoyHat(port)) ? 1 : 0;
  }
  if (part >= stick_reading::kFirstButton && part <= stick_reading::kLastButton) {
    return plat::JoyDown(part - stick_reading::kFirstButton, port) ? 1 : 0;
  }
  return 0;
}

int PlayKey(int slot, int player) {
  // Outside the table a slot would read another player's binding, or beyond the table.
  if (player < 1 || player > kPlayers || slot < 0 || slot >= kSlotsPerPlayer) return 0;
  return key(KeyV[static_cast<size_t>((player - 1) * kSlotsPerPlayer + slot)]);
}

}  // namespace cv
