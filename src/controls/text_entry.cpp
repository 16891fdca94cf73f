// One-line text editing from the keyboard, one step per frame: a character typed faster than
// the frames waits in the queue for the next step.
#include "controls/controls.h"
#include "controls/line_editing.h"
#include "platform/input.h"
#include "platform/key_codes.h"

namespace cv {

namespace {
constexpr int kFirstPrintable = 32;
}  // namespace

void EditLine(std::string& text, std::string_view refused) {
  const int typed = plat::GetChar();
  // Codes above 255 never arrive: texts hold 8-bit characters.
  if (typed >= kFirstPrintable && typed <= 255) {
    const char c = static_cast<char>(static_cast<unsigned char>(typed));
    if (refused.find(c) == std::string_view::npos) text.push_back(c);
  }
  // After the append, so a character and a Backspace of the same frame cancel out. A held
  // Backspace goes on erasing at the system's repeat rate, one character a frame at most.
  if (plat::KeyHitOrRepeat(plat::kKeyBackspace) != 0 && !text.empty()) text.pop_back();
}

std::string Inputter(const std::string& text) {
  std::string edited = text;
  EditLine(edited, "");
  return edited;
}

}  // namespace cv
