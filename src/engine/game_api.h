// Everything a game may call of the engine, in one include; each header says what its calls do.
// A game is a module (game_module.h) whose play loop draws each frame and ends it with fps.
#pragma once

#include "audio/sound_effects.h"    // PlaySFX: the numbered sound effects NNN.wav of the game's folder
#include "controls/controls.h"      // PlayKey and the control slots of the players' bindings
#include "engine/comments.h"        // AddComment, and Gimme: points onto score with a pop-up
#include "engine/display_mode.h"    // VScrw, VScrh: the virtual canvas every screen draws on
#include "engine/drawing.h"         // the drawing state, Text, drawimg and its layers, CLS3d
#include "engine/engine_test.h"     // UseFPS, the rate a frame passes to fps
#include "engine/frame_service.h"   // fps, which ends every frame; InGame, the pointer and clicks
#include "engine/game_module.h"     // the entry points a game hands the engine, and RunProgram
#include "engine/game_run.h"        // score, MyBest, and GameRun: a game's run and its record
#include "engine/load_report.h"     // loading the game's own images and sounds, failures logged
#include "engine/shared_assets.h"   // the shared images (CommonIcons, ...), UseFont, the title's images
#include "engine/startup.h"         // MouseInput, the pointer argument of fps
#include "engine/utilities.h"       // GameFolderName and the number helpers
#include "platform/clock.h"         // Millisecs, Delay
#include "platform/draw.h"          // the 2D layer: image flags, FreeImage, DrawRect, SetAlpha
#include "platform/random.h"        // SeedRnd and the random numbers
