// The seam between the engine and a game: the few entry points a game hands the engine, and the
// call that runs the whole program with one. The engine reaches a game through these alone, so a
// second game is a folder of its own sources and one ku_add_game call (cmake/games.cmake), whose
// MODULE names the game's function `const cv::GameModule& F()` that returns its module; the
// program it makes passes that to RunProgram. The game's code includes engine/game_api.h.
//
// What a game may count on while its entry points run:
// - the program sits beside "Files/", where it finds the engine's files and the game's (the
//   program made by ku_add_game does; one copied away from them still starts, without them, and
//   its log "Debug.txt" names the folder it looked for);
// - the current folder is the game's own folder, "Files/NNN/" (NNN its number, three digits), so
//   a file name without a folder is a file there; the shared assets of "Files/Common/" are one
//   folder up;
// - the sound effects are that folder's "001.wav" to "200.wav", loaded by the engine before the
//   game's load and played with PlaySFX(n) (audio/sound_effects.h); 098 and 099 are the title
//   screen's and the online tab's, and every game's folder gets the engine's own copies;
// - the engine has loaded its shared assets, run its engine test and loaded the music samples
//   before the game's load, and it loads the title screen's images itself (engine/shared_assets.h).
#pragma once

namespace cv {

struct GameModule {
  // The game's number, GameWeek: the window title "#N : Title1 Title2", the debug log's banner,
  // the game's folder ("Files/NNN/", the number mod 1000 in three digits), the online tables and
  // a part of the scrambler's derived key. Two games never share one.
  int number;
  // The two words of the game's title, GameName1 and GameName2: the window title, the player's
  // folder, screenshot names and the scrambler's derived key.
  const char* title1;
  const char* title2;
  // Gives the game's own tables their start contents. Start-up runs it before the first display
  // mode opens, at every start (a second start in one process, as tests make, begins afresh).
  void (*reset)();
  // Loads the game's own assets from its folder (the current folder). The engine runs it after
  // every opening of a display mode (start-up and each "Apply" of the options overlay), with the
  // new mode and canvas set; the handles it held before are the game's to free. Its result is
  // not read.
  int (*load)();
  // One whole game, from its first frame to its record (see engine/game_run.h), started from the
  // title screen's prompt with InGame = 1; every frame ends with fps (engine/frame_service.h). Its
  // result is not read.
  int (*play)();
};

// Makes game the one the engine runs: its number and title words become GameWeek, GameName1 and
// GameName2 (engine/game_identity.h). RunProgram calls it; a program or test that uses the
// engine's files without starting it (a tool, a test of the score file) calls it first.
void UseGame(const GameModule& game);
// The game in use. Only valid after UseGame.
const GameModule& CurrentGame();

// The whole program for game: start-up, the title screen, and the way out. Returns 0, the
// program's exit status; an end by a signal or the display's loss ends the process on its own.
int RunProgram(const GameModule& game);

}  // namespace cv
