// The text scrambler: Scramble turns a text into upper-case hexadecimal that reads back, with
// Unscramble, only under the same key; two checksums catch a changed text or a wrong key, which
// read back as "XXX". An empty key stands for GameUniqueKey, derived from the game's title words,
// its number and the built-in GameKey, so every game scrambles differently.
#pragma once

#include <string>
#include <string_view>

#include "game_config.h"

namespace cv {

// What Unscramble gives for a text that fails its checks.
inline constexpr std::string_view kScrambleFailed = "XXX";

// The built-in key of the credential token (a build setting, never shown or logged).
inline const std::string RegKey = config::kRegKey;

// The derived default key: empty until GetUniqueKey runs at start-up.
extern std::string GameUniqueKey;

// Rebuilds GameUniqueKey; the same inputs always give the same key. The result is 0.
int GetUniqueKey();

// The scrambled form of text: 2 * (length + 12) upper-case hexadecimal digits.
std::string Scramble(std::string_view text, std::string_view key);
// The text back, or "XXX" when S is too short or fails either checksum.
std::string Unscramble(std::string_view scrambled, std::string_view key);

}  // namespace cv
