// The catch game's entry points and its play loop.
#include "catch_game.h"

#include <array>
#include <cstdlib>
#include <string>

#include "engine/game_api.h"
#include "game_info.h"

namespace catch_game {

State state;

namespace {

// Where the pebbles fall, in turn, as fractions of the canvas's width: the first straight onto
// the basket's start.
constexpr std::array<int, 4> kDrops = {50, 20, 80, 35};
// The engine's icon sheet holds the pictures: a ball for the pebble, a bar for the basket.
constexpr int kPebbleCell = 1;
constexpr int kBasketCell = 2;

int BasketY() { return cv::VScrh - 80; }

void DropPebble() {
  state.pebble_x = cv::VScrw * kDrops[static_cast<size_t>(state.pebbles % 4)] / 100;
  state.pebble_y = 0;
  ++state.pebbles;
}

void Reset() { state = State{}; }

int Load() {
  ++state.loads;
  return 0;
}

void Frame() {
  cv::CLS3d(1);
  cv::ResetDraw();
  if (cv::PlayKey(cv::SlotLeft, 1)) state.basket_x -= kStep;
  if (cv::PlayKey(cv::SlotRight, 1)) state.basket_x += kStep;
  state.pebble_y += kFall;
  if (state.pebble_y >= BasketY()) {
    if (std::abs(state.pebble_x - state.basket_x) <= 64) {
      ++state.caught;
      cv::Gimme(10, state.pebble_x, BasketY(), 255, 255, 0);
      cv::PlaySFX(98, 1.0f, 1.0f, 0.0f);
    } else {
      ++state.missed;
      cv::AddComment("Missed!", 0);
    }
    if (state.missed < kMisses) DropPebble();
  }
  cv::SetSize(2.0f);
  cv::drawimg(cv::CommonIcons, state.pebble_x, state.pebble_y, kPebbleCell, cv::LayerMain);
  cv::drawimg(cv::CommonIcons, state.basket_x, BasketY(), kBasketCell, cv::LayerMain);
  cv::ResetDraw();
  cv::UseFont(1, 5);
  cv::SetCol(255, 255, 255);
  cv::Text(cv::VScrw / 2, 60, "Caught " + std::to_string(state.caught), 1, 1);
}

int Play() {
  cv::GameRun run;
  state.basket_x = cv::VScrw / 2;
  state.pebbles = state.caught = state.missed = 0;
  DropPebble();
  while (state.missed < kMisses) {
    Frame();
    if (cv::fps(cv::UseFPS, 0, cv::MouseInput) == cv::FpsQuit) break;
  }
  run.Finish();
  return 0;
}

}  // namespace

const cv::GameModule& CatchGame() {
  static constexpr cv::GameModule kModule{cv::game_info::kNumber, cv::game_info::kTitle1,
                                          cv::game_info::kTitle2, Reset, Load, Play};
  return kModule;
}

}  // namespace catch_game
