// fps: the end of every frame of every screen. The pause screen and the engine test run inside one
// call and call it again for their own frames, so nothing here may assume it is not running already:
// the only per-call state is the result and the clock noted around a pause, and the only state
// kept between calls besides the frame figures is a tap of Escape waiting for a drawn frame.
#include "engine/frame_service.h"

#include "audio/music_generator.h"
#include "engine/closing_screen.h"
#include "engine/comments.h"
#include "engine/debug_log.h"
#include "engine/drawing.h"
#include "engine/pause_screen.h"
#include "engine/settings_file.h"
#include "engine/shared_assets.h"
#include "engine/utilities.h"
#include "engine/way_out.h"
#include "options/options_overlay.h"
#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/draw.h"
#include "platform/input.h"
#include "platform/key_codes.h"
#include "platform/memory.h"

namespace cv {

int32_t LastFrame = 0;
int Frametook = 0;
int frameavg = 0;
int FramesPerSec = 0;
int DebugMode = 1;
int InGame = 0;
int32_t GameStart = 0;
int mx = 0, my = 0, wx = 0, wy = 0;
int mh1 = 0, mh2 = 0;
int64_t CollectionFigure = 0;

namespace {

constexpr double kFrameTime = 1000.0 / 60.0 - 2.0;

int32_t ElapsedSince(int32_t then) { return ClockSince(MMillisecs(), then); }

// In slow-system mode the pause is looked for on drawn frames only, while a tap of Escape holds
// for the frame after the one it came in: one made after a drawn frame's look would be gone by
// the next drawn frame. So Escape seen during a game is kept until a drawn frame takes it.
bool escape_pending = false;

void DrawDebugOverlay() {
  SetCol(255, 255, 255, 1);
  SetSize(1.5f, 1.5f);
  plat::SetFont(Font[1]);
  Text(2, 2, std::to_string(FramesPerSec), 0, 0);
  plat::SetFont(Font[2]);
  Text(2, 40, "Collection : " + std::to_string(CollectionFigure), 0, 0);
  Text(2, 60, "Used Memory : " + std::to_string(plat::BytesInUse()), 0, 0);
  Text(2, 80, "Drawn Images : " + std::to_string(DrawCount[1]) + "/" + std::to_string(DrawMax[1]), 0, 0);
  Text(2, 100, "Drawn Glow : " + std::to_string(DrawCount[2]) + "/" + std::to_string(DrawMax[2]), 0, 0);
  Text(2, 120, "Drawn Particles : " + std::to_string(DrawCount[3]) + "/" + std::to_string(DrawMax[3]), 0, 0);
  Text(2, 150, "Hit F12 to remove this", 0, 0);
  SetSize(1.5f, 1.5f);
}

}  // namespace

int fps(int rate, int flag, int showPointer) {
  int result = 0;

  DrawScores();

  if (plat::KeyHit(plat::kKeyTab) != 0) {
    OptionScreen = 1 - OptionScreen;
    SaveIni();
  }

  // Only the debug overlay shows the figure, and reading the allocator costs a tenth of a
  // millisecond: with the overlay off the step reads nothing.
  if (SkipDraw == 1) CollectionFigure = plat::CollectStep(DebugMode == 1);

  escape_pending = InGame == 1 && (escape_pending || plat::KeyDown(plat::kKeyEscape));
  if (SkipDraw == 0 || Options[OptESS] == 0) {
    if (plat::KeyHit(plat::kKeyF11) != 0) SaveScreenshot();
    if (escape_pending) {
      escape_pending = false;
      InGame = 2;
      const int32_t paused_at = MMillisecs();
      result = PauseMe();
      InGame = 1;
      GameStart = ClockPlus(GameStart, ElapsedSince(paused_at));
    }
  }

  Option();

  ResetDraw();
  SetSize(1.5f, 1.5f);
  plat::SetFont(Font[1]);

  if (plat::KeyHit(plat::kKeyF12) != 0) DebugMode = 1 - DebugMode;
  if (DebugMode == 1) DrawDebugOverlay();

  if (showPointer == 1 || OptionScreen == 1) {
    plat::DrawImage(CommonIconsF, plat::VirtualMouseX() + 12, plat::VirtualMouseY() + 12, 63);
  }

  // The one read of the frame's clicks, taken with the pointer position they go with: every
  // reader of the next frame (the overlay first) sees the same counts, so no click is taken twice
  // or lost between two reads.
  wx = mx;
  wy = my;
  mx = static_cast<int>(plat::VirtualMouseX());
  my = static_cast<int>(plat::VirtualMouseY());
  mh1 = plat::MouseHit(1);
  mh2 = plat::MouseHit(2);
  plat::EndMouseFrame();

  // The picture is complete but for the comments: let the GPU render it while the limiter waits.
  plat::SubmitDraws();
  do {
    plat::Delay(1);
    plat::PollSystem();
  } while (static_cast<double>(ElapsedSince(LastFrame)) < kFrameTime);

  // A sound device that went away is noticed here, and opened again in the background, so the
  // music of this very frame plays on it once it is back.
  if (const std::string said = plat::KeepAudioDevice(); !said.empty()) Debug(said);
  VXLM_Play();
  DrawComments();

  if (DrawGateOpen()) plat::Present(false);

  Frametook = ElapsedSince(LastFrame);
  frameavg = (1000 / (Frametook > 0 ? Frametook : 1) + 2 * frameavg) / 3;
  FramesPerSec = frameavg;
  LastFrame = MMillisecs();

  SkipDraw = 1 - SkipDraw;
  // A frame that will not be presented is not shaded either: the next one clears it away unseen.
  plat::SetFrameShown(DrawGateOpen());

  // Still inside this frame: a chord whose Alt came in the frame before (a tapped Alt+F4 can
  // straddle a frame end) is seen whole here, and no longer after the frame has ended.
  if (AltF4Down() || plat::CloseRequested()) AskToQuit(WayOut::kQuit);
  // Whatever asked, and wherever it was asked (a save's wait in this frame, a signal, the display),
  // the frame it came in is the last.
  if (WayOutAsked() != WayOut::kNone) Finish();
  plat::EndInputFrame();
  return result;
}

}  // namespace cv
