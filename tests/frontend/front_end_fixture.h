// The title screen under test: a fresh program folder, the real start-up, and the real loop run
// frame by frame with input set from the present hook and assertions on each frame's draws.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "audio/sound_effects.h"
#include "engine/startup.h"
#include "frontend/front_end_state.h"
#include "frontend/title_screen.h"
#include "platform/audio.h"
#include "platform/draw.h"
#include "platform/input.h"
#include "support/harness.h"

namespace cv::test {

// The loop state as at program start; tests in one process would otherwise inherit it.
inline void ResetLoopState() {
  FrontTab = SlideIn = PanelX = 0;
  PanelWidth = 335;
  ClickLock = StartDown = StartLock = EscapeLock = QuitFront = 0;
  intextedit = 0;
}

class FrontEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetLoopState();
    start_mark_ = StartUp();
  }
  void TearDown() override {
    for (const int vk : held_) plat::InjectKey(vk, false);
    plat::InjectMouseButton(1, false);
  }

  // Runs the title screen for frames frames (fewer when it quits itself). The step sees each
  // frame's number and draws at its present; input it sets reaches the next frame.
  using Step = std::function<void(long frame, const std::vector<plat::DrawRecord>& log)>;
  long Run(long frames, const Step& step) {
    long seen = 0;
    const long before = harness_.frames();  // start-up's own frames
    harness_.OnFrame([&](long present) {
      const long frame = present - before;
      seen = frame;
      if (step) step(frame, plat::FrameDrawLog());
      if (frame >= frames) QuitFront = 1;
    });
    RunTitleScreen(start_mark_);
    harness_.OnFrame(nullptr);
    return seen;
  }

  void Key(int vk, bool down) {
    plat::InjectKey(vk, down);
    if (down) held_.push_back(vk);
  }

  // The rates of the sound effects started since the last call, oldest first.
  std::vector<float> NewSounds() {
    std::vector<float> rates;
    while (ring_seen_ != LChan) {
      ring_seen_ = ring_seen_ >= kRingLast ? kRingFirst : ring_seen_ + 1;
      rates.push_back(plat::ChannelRate(Channel[static_cast<size_t>(ring_seen_)]));
    }
    return rates;
  }
  void ForgetSounds() { ring_seen_ = LChan; }

  Harness harness_;
  GameFolder folder_;
  int32_t start_mark_ = 0;
  int ring_seen_ = 0;
  std::vector<int> held_;
};

}  // namespace cv::test
