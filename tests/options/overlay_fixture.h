// The whole program started headless, with helpers that drive the options overlay through real
// frames: the pointer on canvas units, clicks, keys, and the draw log of the last frame.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/display_mode.h"
#include "engine/drawing.h"
#include "engine/frame_service.h"
#include "engine/shared_assets.h"
#include "engine/startup.h"
#include "options/options_overlay.h"
#include "platform/draw.h"
#include "platform/input.h"
#include "support/harness.h"

namespace cv::test {

inline constexpr int kTab = 9;

class OverlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartUp();
    harness_.OnFrame([this](long) { log_ = plat::FrameDrawLog(); });
    plat::FlushKeys();
  }
  void TearDown() override {
    plat::FlushKeys();
    OptionScreen = 0;
    optin = -300;
  }

  // One frame of a screen that draws nothing of its own.
  void Frame() {
    CLS3d(1);
    fps(60, 1, 1);
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }
  void PressKey(int vk) {
    plat::InjectKey(vk, true);
    plat::InjectKey(vk, false);
  }
  // Opens the overlay with Tab and lets it slide fully in.
  void OpenPanel() {
    PressKey(kTab);
    Frames(10);
    ASSERT_EQ(optin, 20);
  }
  // Puts the pointer where the frame service will sample (cx, cy) on the canvas at the end of the
  // next frame; the overlay sees it from the frame after.
  void PointAt(int cx, int cy) {
    plat::InjectMouseMove(WindowPixel(cx, VScrw, MyScrw), WindowPixel(cy, VScrh, MyScrh));
  }
  // Samples the pointer with one frame, so the next frame's overlay sees it.
  void MoveTo(int cx, int cy) {
    PointAt(cx, cy);
    Frame();
    ASSERT_EQ(mx, cx);
    ASSERT_EQ(my, cy);
  }
  // A click of a mouse button, taken in by one frame's end together with the pointer, so that
  // the next frame's overlay acts on it.
  void Click(int button = 1) {
    plat::InjectMouseButton(button, true);
    plat::InjectMouseButton(button, false);
    Frame();
  }
  void ClickAt(int cx, int cy, int button = 1) {
    MoveTo(cx, cy);
    Click(button);
    Frame();
  }

  const std::vector<plat::DrawRecord>& Log() const { return log_; }
  // Every text record of the last frame that reads text.
  std::vector<plat::DrawRecord> TextsNamed(const std::string& text) const {
    std::vector<plat::DrawRecord> found;
    for (const auto& r : log_) {
      if (r.kind == plat::DrawKind::Text && r.text == text) found.push_back(r);
    }
    return found;
  }
  // The icon-sheet images of the last frame drawn from a cell.
  std::vector<plat::DrawRecord> CellsDrawn(int cell) const {
    std::vector<plat::DrawRecord> found;
    for (const auto& r : log_) {
      if (r.kind == plat::DrawKind::Image && r.image == cv::CommonIcons && r.cell == cell) {
        found.push_back(r);
      }
    }
    return found;
  }

  Harness harness_;
  GameFolder folder_;

 private:
  // The window pixel whose canvas position truncates to c.
  static int WindowPixel(int c, int canvas, int window) {
    const auto to_canvas = [&](int px) {
      return static_cast<int>(static_cast<float>(px) * static_cast<float>(canvas) /
                              static_cast<float>(window));
    };
    const int guess = c * window / canvas;
    for (int px = guess - 2; px <= guess + 3; ++px) {
      if (to_canvas(px) == c) return px;
    }
    ADD_FAILURE() << "canvas position " << c << " cannot be reached";
    return guess;
  }
  std::vector<plat::DrawRecord> log_;
};

}  // namespace cv::test
