// The overlay's cycling choice button: an icon with a one- or two-line caption; a left click over
// it advances its settings slot to the next choice, wrapping to the first.
#include <array>
#include <cstdint>
#include <string>

#include "engine/drawing.h"
#include "engine/frame_service.h"
#include "engine/settings_file.h"
#include "engine/shared_assets.h"
#include "engine/utilities.h"
#include "options/options_overlay.h"
#include "platform/draw.h"

namespace cv {

namespace {

constexpr int kSheetCells = 64;

}  // namespace

int OptionButton(int slot, int x, int y, int icon_base, std::string t1, std::string t2,
                 std::string t3, std::string t4, std::string t5, std::string t6) {
  std::array<std::string, 6> texts = {std::move(t1), std::move(t2), std::move(t3),
                                      std::move(t4), std::move(t5), std::move(t6)};
  if (texts[0] == "AUDIO") {
    const size_t drivers = AuxDrivers.size();
    for (size_t k = 0; k < texts.size() && k < drivers; ++k) {
      texts[k] = "Audio Driver|" + AuxDrivers[k];
    }
  }

  int& value = Options.at(static_cast<size_t>(slot));
  const int v = value;
  int count = 1;
  const std::string* caption = &texts[0];
  for (int k = 2; k <= 6; ++k) {
    const std::string& text = texts[static_cast<size_t>(k - 1)];
    if (text.empty()) continue;
    count = k;
    if (v == k - 1) caption = &text;
  }

  SetSize(1);
  plat::SetFont(Font[2]);
  std::string first_line = *caption;
  if (caption->find('|') == std::string::npos) {
    Text(x + 38, y + optin + 16, *caption, 0, 1);
  } else {
    const std::string stripped = Trim(*caption);
    first_line = SplitText(stripped, "|", 1, 0);
    Text(x + 38, y + optin + 8, first_line, 0, 1);
    Text(x + 38, y + optin + 24, SplitText(stripped, "|", 2, 0), 0, 1);
  }

  const int w = plat::TextWidth(first_line);
  const int inside = Mousein(x, y + optin, 38 + w, 32);

  SetSize(2);
  const int64_t cell = static_cast<int64_t>(icon_base) + v;
  // A value beyond the sheet (a driver index past the 40th, say) shows no icon.
  if (cell >= 0 && cell < kSheetCells) {
    if (inside != 0) {
      GlowImage(CommonIcons, x, y + optin, static_cast<int>(cell), CommonIconsF, 1.1f, 0.8f);
    } else {
      drawimg(CommonIcons, x, y + optin, static_cast<int>(cell), LayerMain);
    }
  }

  // The click is left in mh1: the resolution row steps on the same click.
  if (inside != 0 && mh1 != 0) value = static_cast<int>((static_cast<int64_t>(v) + 1) % count);
  return inside;
}

}  // namespace cv
