// Everything a game may call of the engine, in one include; each header says what its calls do.
// A game is a module (game_module.h) whose play loop draws each frame and ends it with fps.
//
// What a game needs to know, a line or two each; the headers below say more.
// - Module: the game's function named by ku_add_game's MODULE (not in an unnamed namespace)
//   returns a static cv::GameModule{cv::game_info::kNumber, cv::game_info::kTitle1,
//   cv::game_info::kTitle2, reset, load, play}; "game_info.h", made by ku_add_game, holds the
//   NUMBER and TITLE given there.
// - Canvas: every position and size is in canvas units, VScrw by VScrh (display_mode.h), (0, 0) at
//   the top left: 1600 by 900 on 16:9 displays, 1440 by 900 on 16:10, 1280 by 960 on every other
//   (the first start's 800 by 600 window too); it is stretched onto the whole window.
// - Frames: 60 a second. A frame starts with CLS3d(1), draws, and ends with fps(UseFPS, 0, pointer)
//   (frame_service.h): pointer 1 draws the mouse pointer, MouseInput (0) does not. The game's
//   frames go on while the options overlay (Tab) is open over them.
// - Fonts: a font's pixel size is in canvas units too, so text keeps its share of the screen at
//   every window size. UseFont(face, size) picks an engine font (shared_assets.h): face 1 to 3,
//   size 0 to 8 for 8, 12, 18, 24, 32, 40, 52, 64 or 96 units (1.2 times that on displays 600 to
//   899 pixels wide, 1.5 times below 600). A face of the game's own: in its load,
//   plat::LoadFont("file.ttf", units, plat::kFontSmooth) from its folder; plat::SetFont(handle)
//   before Text; plat::FreeFont(handle) at the next load.
// - Text: Text(x, y, text, xalign, yalign) in the current font, colour (SetCol) and scale (SetSize).
// - Images: the game's own from its folder, in its load, with LoadImageReported or
//   LoadAnimImageReported (load_report.h; plat::kImageMasked makes pure black see-through), kept
//   across loads with ReloadImage. drawimg(image, x, y, cell, LayerMain) puts the cell's top-left
//   corner at (x, y) at the current scale; plat::DrawImage puts its centre there.
// - Sounds: the game's folder's "001.wav" to "200.wav" (098 and 099 are the engine's), loaded by
//   the engine; PlaySFX(n) plays one.
// - Keys: codes are Windows virtual-key numbers, named in platform/key_codes.h (a letter or digit
//   is its upper-case character: 'Z' is 90). key(code) is 1 while the key is held, and for one
//   frame after a tap shorter than a frame; PlayKey(slot, player) reads a control the player binds
//   (controls.h), the way to read play's controls. A key press the game acts on once is the game's
//   to tell from the frame before.
// - Mouse: mx, my (frame_service.h) are the pointer in canvas units as the last fps took it;
//   mh1, mh2 count the left and right clicks since the fps before, taken at the same moment, so a
//   click goes with the pointer where it was at fps, not where the button went down. Mousein
//   (utilities.h) tests the pointer against a box. A game started by a key starts with the pointer
//   at the canvas's lower right corner.
// - Pause: Escape in play runs the pause screen inside fps. fps returns FpsQuit in the frame the
//   player chose "Quit": the game leaves its loop and still calls GameRun::Finish (the name prompt
//   and the record), as Kestrow Up does. It returns FpsContinue after "Continue".
// - Time: GameStart (frame_service.h) is the clock (plat::Millisecs) when play began, set by the
//   start prompt before play runs and moved on by the time spent on the pause screen, so
//   ClockSince(plat::Millisecs(), GameStart) (utilities.h, which minds the clock's wrap) is the
//   time played.
// - Score and record: score and MyBest (game_run.h) are what the record keeps; Gimme adds points
//   with a pop-up. The record also takes the score table's selectors GameLevel, GameMode and
//   GameFlags (frontend/front_end_state.h, below): the hiscore tab shows the records whose three
//   match the current values, all 0 unless a game sets them (the mode list's one entry is mode 0).
// - Random numbers: plat::Rand and plat::RndF (platform/random.h) draw from one sequence that the
//   engine also draws from and seeds again: in every frame of the pause screen (a fixed seed) and
//   from the clock at its end, from the clock at the end of the name prompt, and while a song
//   plays. A game that wants a sequence of its own seeds it at the start of its play, as Kestrow
//   Up does.
// - The engine's pictures: CommonIcons, an 8 by 8 sheet of 16-pixel icons (shared_assets.h names
//   each cell: 1 tick, 2 cross, 4 to 6 and 15 arrows, 20 star, 30 heart, 61 target, ...).
// - The title screen: the game's folder's "logo.png", one picture of any size drawn at scale 1
//   above the start prompt, and "menu.png", 4 cells of 64 by 64 in a row, cells 0 to 2 drawn 24
//   times as large behind it (shared_assets.h); pure black is see-through in both.
// - Files: while the game's entry points run, the current folder is its own, "Files/NNN/"
//   (game_module.h); its program must sit beside "Files/", as ku_add_game (cmake/games.cmake)
//   builds and installs it.
#pragma once

#include "audio/sound_effects.h"    // PlaySFX: the numbered sound effects NNN.wav of the game's folder
#include "controls/controls.h"      // key, PlayKey and the control slots of the players' bindings
#include "engine/comments.h"        // AddComment, and Gimme: points onto score with a pop-up
#include "engine/display_mode.h"    // VScrw, VScrh: the virtual canvas every screen draws on
#include "engine/drawing.h"         // the drawing state, Text, drawimg and its layers, CLS3d
#include "engine/engine_test.h"     // UseFPS, the rate a frame passes to fps
#include "engine/frame_service.h"   // fps, which ends every frame; InGame, GameStart, the mouse
#include "engine/game_module.h"     // the entry points a game hands the engine, and RunProgram
#include "engine/game_run.h"        // score, MyBest, and GameRun: a game's run and its record
#include "engine/load_report.h"     // loading the game's own images and sounds, failures logged
#include "engine/shared_assets.h"   // the shared images (CommonIcons, ...), UseFont, the title's images
#include "engine/startup.h"         // MouseInput, the pointer argument of fps
#include "engine/utilities.h"       // Mousein, GameFolderName and the number helpers
#include "frontend/front_end_state.h"  // GameLevel, GameMode, GameFlags: the record's selectors
#include "platform/clock.h"         // Millisecs, Delay
#include "platform/draw.h"          // the 2D layer: image flags, LoadFont, SetFont, DrawRect, SetAlpha
#include "platform/key_codes.h"     // the key codes by name: kKeyLeft, kKeySpace, ...
#include "platform/random.h"        // SeedRnd and the random numbers
