// The save's wait screen. It draws no screen of the caller's (that screen is inside the save), so
// the background and the comments stand in for it, and it reads input only for the way out: every
// other key is left for the screen the save returns to.
#include "engine/save_wait_screen.h"

#include <memory>

#include "engine/comments.h"
#include "engine/drawing.h"
#include "engine/way_out.h"
#include "platform/display.h"
#include "platform/input.h"
#include "platform/key_codes.h"

namespace cv {

namespace {

// The wait's comment, kept fresh for as long as the wait lasts; it ages as any other afterwards.
std::weak_ptr<ment> g_wait_comment;

void DrawWaitFrame() {
  std::shared_ptr<ment> comment = g_wait_comment.lock();
  if (comment == nullptr || comment->tick >= 180) {
    AddComment(kSaveWaitComment, 0);
    comment = comments.back();
    g_wait_comment = comment;
  }
  comment->tick = 0;
  if (!plat::DisplayOpen()) return;
  CLS3d(1);
  AddGradient();
  DrawComments();
  plat::Present(false);
}

}  // namespace

bool SaveWaitScreen::Frame(int waited_ms) {
  if (!started_) {
    started_ = true;
    plat::KeyHit(plat::kKeyF4);
    f4_held_from_before_ = plat::KeyDown(plat::kKeyF4);
  }
  // F4 held from before the wait counts again once let go, or pressed anew.
  if (f4_held_from_before_ && (plat::KeyHit(plat::kKeyF4) > 0 || !plat::KeyDown(plat::kKeyF4))) f4_held_from_before_ = false;
  // Every call takes the events in, so the window manager hears from the window however long the
  // wait. A quit asked now is asked while the program cannot yet leave; one asked so in an earlier
  // wait, a stop signal or the display's loss ends this wait at once.
  if (plat::CloseRequested() || (!f4_held_from_before_ && AltF4Down())) AskToQuit(WayOut::kQuitWhileSaving);
  if (WaitsForNobody(WayOutAsked())) return false;
  if (waited_ms >= next_frame_ms_) {
    DrawWaitFrame();
    next_frame_ms_ = waited_ms + kFrameMs;
  }
  return true;
}

}  // namespace cv
