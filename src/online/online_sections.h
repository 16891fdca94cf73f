// The online side's sections of the front-end frame, on the front end's own loop variables
// (frontend/front_end_state.h) and the shown table's selectors (game/game_state.h).
#pragma once

namespace cv {

// After HiscoreSection: the online tab's block (only while the online tab is shown).
void OnlineTabSection();
// Right after it, on every tab: the online hiscore panel once logged in...
void OnlineTableViewStep();
// ...then the purge of a requested refresh.
void OnlinePurgeStep();

}  // namespace cv
