// The millisecond clock, sleeping, and the local date and time texts.
// Tests install a manual clock whose sleep advances it, so frame timing is exact and instant.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace cv::plat {

// Milliseconds from an arbitrary start, as a 32-bit value that wraps.
int32_t Millisecs();

// Sleeps for ms milliseconds (the manual clock just moves on by ms).
void Delay(int ms);

// Milliseconds this thread has asked Delay to sleep, in all. A loop that waits sleeps most of its
// time, while frames, however slow, sleep at most the limiter's share of one: the input layer
// tells the two apart by it.
uint64_t MillisecondsSlept();

// Replaces the system clock with a manual one starting at start_ms; Delay advances it.
void UseManualClock(int32_t start_ms);
// Moves the manual clock on by ms without sleeping (a no-op on the system clock).
void AdvanceClock(int ms);
// Goes back to the system clock.
void UseSystemClock();
bool ManualClockActive();
// Runs at every Delay with the milliseconds slept: tests change input while a loop waits.
void SetSleepHook(std::function<void(int ms)> hook);

// "14 Dec 2026": day in two digits, three-letter English month, four-digit year.
std::string CurrentDate();
// "09:05:33": hours, minutes and seconds, each in two digits.
std::string CurrentTime();

}  // namespace cv::plat
