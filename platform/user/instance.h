// One program per data folder: a lock held for the process's life, and the
// registration of this process's top-level windows so that a later
// instance's FindWindow can find them and BringWindowToTop raise them.
#pragma once

#include <string>

namespace kv {

// Takes the lock in the data folder. True when this process is the first
// instance; false when another live process holds it (or the lock file
// cannot be made, reported in *error).
bool AcquireInstanceLock(const std::string& dataFolder, std::string* error);
// Removes this process's list of windows at its end (the lock stays held
// until the process is gone).
void WithdrawInstanceWindows();
// The script's `previnstance window|nowindow`: an earlier instance that
// answers FindWindow for any top-level class (with a window) or not at all.
void PretendPreviousInstance(bool withWindow);
bool PreviousInstanceRunning();
// Asks the process that holds the lock to run Load Next Image, as Alt+N
// on its main window does. False when no other live process holds it.
bool SendNextToRunningInstance();

}  // namespace kv
