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
// on its main window does, and waits up to timeoutMs for its answer.
enum class NextAnswer {
    Taken,         // the step took a file
    Failed,        // it took no file or reported a failure
    Refused,       // a box, a dialog or a print job was open there
    NoAnswer,      // the holder is ending: try again
    NotListening,  // nobody takes requests (yet): try again, for a while
    TimedOut,
};
NextAnswer SendNextToRunningInstance(int timeoutMs);
// The lock holder takes requests from later copies (korvalen.requests in
// the data folder) until it stops listening at its end, answering those
// still waiting then with NoAnswer.
bool ListenForNextRequests(const std::string& dataFolder);
void StopListeningForNextRequests();
// A windowless --next: this process's own step, run first as a request of
// its own; its status (0 taken, 1 not) or -1 when it never ran.
void QueueOwnNextRequest();
int OwnNextRequestStatus();

}  // namespace kv
