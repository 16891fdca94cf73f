// Makes Kestrow Up the game in use before main runs, for the programs that use the engine's files
// and identity without starting the game through RunProgram: the tests, the benchmarks, the fuzz
// targets and the score server, which answers Kestrow Up's paths.
#include "game/kestrow_up.h"

namespace {

[[maybe_unused]] const bool kInUse = (cv::UseGame(cv::KestrowUp()), true);

}  // namespace
