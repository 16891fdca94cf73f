// The millisecond clock over std::chrono's steady clock, with a manual stand-in for tests.
#include "platform/clock.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace cv::plat {

namespace {

// Millisecs and Delay branch on one flag: either real time since g_epoch and a real sleep, or a
// counter that moves only when Delay or AdvanceClock adds to it. Delay also keeps the slept total
// and calls the hook in both modes. The date and time texts read the system's wall clock even
// while the manual clock is active.
bool g_manual = false;
std::function<void(int)> g_sleep_hook;
uint32_t g_manual_ms = 0;
thread_local uint64_t g_slept_ms = 0;

const std::chrono::steady_clock::time_point g_epoch = std::chrono::steady_clock::now();

std::tm LocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  localtime_r(&now, &parts);
  return parts;
}

std::string TwoDigits(int v) {
  // The one-character string makes + append text; two chars would add as integers. 7 gives "07",
  // and 123 keeps only "23".
  return std::string(1, static_cast<char>('0' + v / 10 % 10)) + static_cast<char>('0' + v % 10);
}

}  // namespace

int32_t Millisecs() {
  if (g_manual) return static_cast<int32_t>(g_manual_ms);
  const auto elapsed = std::chrono::steady_clock::now() - g_epoch;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
  // Going through uint32_t keeps the low 32 bits, so after 2147483647 ms (about 24.8 days) the
  // result turns negative.
  return static_cast<int32_t>(static_cast<uint32_t>(ms));
}

void Delay(int ms) {
  if (ms <= 0) return;
  g_slept_ms += static_cast<uint64_t>(ms);
  if (g_manual) {
    g_manual_ms += static_cast<uint32_t>(ms);
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
  // Runs last, so the hook already sees the advanced clock and total.
  if (g_sleep_hook) g_sleep_hook(ms);
}

uint64_t MillisecondsSlept() { return g_slept_ms; }

void SetSleepHook(std::function<void(int ms)> hook) { g_sleep_hook = std::move(hook); }

void UseManualClock(int32_t start_ms) {
  g_manual = true;
  g_manual_ms = static_cast<uint32_t>(start_ms);
}

void AdvanceClock(int ms) {
  if (g_manual && ms > 0) g_manual_ms += static_cast<uint32_t>(ms);
}

void UseSystemClock() { g_manual = false; }

bool ManualClockActive() { return g_manual; }

std::string CurrentDate() {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::tm t = LocalNow();
  return TwoDigits(t.tm_mday) + " " + kMonths[t.tm_mon] + " " + std::to_string(t.tm_year + 1900);
}

std::string CurrentTime() {
  const std::tm t = LocalNow();
  return TwoDigits(t.tm_hour) + ":" + TwoDigits(t.tm_min) + ":" + TwoDigits(t.tm_sec);
}

}  // namespace cv::plat
