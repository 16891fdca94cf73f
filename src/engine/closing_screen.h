// Finish: the program's only way out, through the closing screen.
#pragma once

namespace cv {

// Every end of the program comes here: Escape on the title, and through the frame service a close
// request, Alt+F4, a stop signal, a quit asked while a save waited; the display's loss comes through
// FinishWithoutDisplay. What asked is in way_out.h.
[[noreturn]] void Finish();
// The display's loss: logs it and ends through Finish, which then draws nothing and waits for
// nothing. Returns only while Finish is saving already, so that the save goes on to its end.
void FinishWithoutDisplay();

}  // namespace cv
