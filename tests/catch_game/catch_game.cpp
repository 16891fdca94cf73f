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
constexpr int kPebbleCell = 0;
constexpr int kBasketCell = 1;
constexpr int kCell = 32;

int BasketY() { return cv::VScrh - 80; }

void DropPebble() {
  state.pebble_x = cv::VScrw * kDrops[static_cast<size_t>(state.pebbles % 4)] / 100;
  state.pebble_y = 0;
  ++state.pebbles;
}

void Reset() { state = State{}; }

// After every opening of a display mode; the handles of the mode before are the game's to free.
int Load() {
  ++state.loads;
  cv::ReloadImage(state.sheet, cv::LoadAnimImageReported(kSheetFile, kCell, kCell, 0, 2,
                                                         cv::plat::kImageMasked | cv::plat::kImageFiltered));
  if (state.font != 0) cv::plat::FreeFont(state.font);
  state.font = cv::plat::LoadFont(kFontFile, kFontSize, cv::plat::kFontSmooth);
  return 0;
}

void Frame() {
  cv::CLS3d(1);
  cv::ResetDraw();
  if (cv::PlayKey(cv::SlotLeft, 1)) state.basket_x -= kStep;
  if (cv::PlayKey(cv::SlotRight, 1)) state.basket_x += kStep;
  // A click sends the basket to where the pointer was when the frame before ended.
  if (cv::mh1 > 0) {
    ++state.clicks;
    state.basket_x = cv::mx;
  }
  state.pebble_y += kFall;
  if (state.pebble_y >= BasketY()) {
    if (std::abs(state.pebble_x - state.basket_x) <= 64) {
      ++state.caught;
      cv::Gimme(10, state.pebble_x, BasketY(), 255, 255, 0);
      cv::PlaySFX(kCatchSound, 1.0f, 1.0f, 0.0f);
    } else {
      ++state.missed;
      cv::AddComment("Missed!", 0);
    }
    if (state.missed < kMisses) DropPebble();
  }
  // The sheet's cells are 32 pixels, drawn at 4 times: 128 canvas units, centred on the places.
  cv::SetSize(4.0f);
  constexpr int kHalf = kCell * 4 / 2;
  cv::drawimg(state.sheet, state.pebble_x - kHalf, state.pebble_y - kHalf, kPebbleCell, cv::LayerMain);
  cv::drawimg(state.sheet, state.basket_x - kHalf, BasketY() - kHalf, kBasketCell, cv::LayerMain);
  cv::ResetDraw();
  cv::plat::SetFont(state.font);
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
    // The pointer is drawn: the game is played with the mouse too.
    if (cv::fps(cv::UseFPS, 0, 1) == cv::FpsQuit) break;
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
