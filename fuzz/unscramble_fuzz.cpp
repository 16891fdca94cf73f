// libFuzzer target over the scrambler. The first byte picks the key (the derived default key, the
// credential key, or a key taken from the input); the rest is read back with Unscramble, and it is
// also scrambled and read back, which must give it back unchanged.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "scores/scores_service.h"
#include "scores/scrambler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const bool key_ready = (cv::GetUniqueKey(), true);
  (void)key_ready;

  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string key;
  switch (data[0] % 4) {
    case 0: break;  // the empty key: the derived default key
    case 1: key = cv::GameUniqueKey; break;
    case 2: key = cv::RegKey; break;
    default: {
      // A key of its own: up to 64 bytes from the front of the input.
      const size_t length = std::min<size_t>(rest.size(), 1 + data[0] / 4);
      key.assign(rest.substr(0, length));
      rest.remove_prefix(length);
      if (key.empty()) key = "k";
      break;
    }
  }

  // A text that passes both checks is 12 characters shorter than its decoded pairs.
  const std::string plain = cv::Unscramble(rest, key);
  if (plain != "XXX" && plain.size() + 12 != rest.size() / 2) __builtin_trap();

  if (!rest.empty()) {
    const std::string scrambled = cv::Scramble(rest, key);
    if (scrambled.size() != 2 * (rest.size() + 12)) __builtin_trap();
    if (cv::Unscramble(scrambled, key) != rest) __builtin_trap();
  }
  return 0;
}
