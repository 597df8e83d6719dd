// The modes of korvalen that act on the data folder without a user:
// --restore and --next.
#pragma once

#include "automation/script_parser.h"

namespace kv::startup {

// Shows the wallpaper WIN.INI records ([Desktop] Wallpaper, "(None)" for
// none, tiled as TileWallpaper says) on the host and virtual desktops. 0 when
// shown; 1 with a message on stderr when the file is missing or is not a BMP
// that can be read. The kernel and a shell must be started.
int RestoreRecordedWallpaper();

// The session a windowless --next runs: Load Next Image as Alt+N gives it,
// then the main window closes.
automation::Script NextImageScript();

// The exit status of a windowless --next: 1 when the step failed (it took
// no file, or the program reported a failure in a box), else the program's.
int NextImageStatus(int programCode);

// How long a --next waits for the running copy to take or refuse its step.
constexpr int NextAnswerSeconds = 120;
// How long a holder that does not listen is asked again.
constexpr int NextListenSeconds = 10;

// --next while another copy holds the lock: that copy takes the step. The
// exit status (0 taken, 1 not, with the reason on stderr), or -1 when the
// holder ended meanwhile and this process now holds the lock (*previous
// false) and takes the step itself.
int HandNextToRunningCopy(bool* previous);

}  // namespace kv::startup
