// What the polling and the pick-up share about joystick parts: the six axes in the order the
// control codes number them (Y, X, Z, U, V, R) with their rest values, the dead zone around rest,
// and the hat's part numbers.
#pragma once

#include <array>

#include "controls/controls.h"
#include "platform/joystick.h"

namespace cv::stick_reading {

inline constexpr int kAxisCount = 6;
// A reading must leave its rest value by more than this to count as a push.
inline constexpr float kDeadZone = 0.3f;

inline constexpr int kHatUp = 20;
inline constexpr int kHatLeft = 23;
inline constexpr int kHatRight = 25;
inline constexpr int kHatDown = 28;
inline constexpr int kFirstButton = 30;
inline constexpr int kLastButton = 49;

// Axis k of the code order (0 Y, 1 X, 2 Z, 3 U, 4 V, 5 R) on a port, read fresh.
inline float Reading(int port, int k) {
  switch (k) {
    case 0: return plat::JoyY(port);
    case 1: return plat::JoyX(port);
    case 2: return plat::JoyZ(port);
    case 3: return plat::JoyU(port);
    case 4: return plat::JoyV(port);
    default: return plat::JoyR(port);
  }
}

// The rest value of axis k of stick 1 to 4, sampled at start-up.
inline float Rest(int stick, int k) {
  static constexpr std::array<std::array<float, 5>*, kAxisCount> kRests = {
      &StickY, &StickX, &StickZ, &StickU, &StickV, &StickR};
  return (*kRests[static_cast<size_t>(k)])[static_cast<size_t>(stick)];
}

inline bool BelowRest(float reading, float rest) { return reading < rest - kDeadZone; }
inline bool AboveRest(float reading, float rest) { return reading > rest + kDeadZone; }

}  // namespace cv::stick_reading
