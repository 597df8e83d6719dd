// Qt's GUI thread pool (the raster engine's parallel fills) ends its threads
// while QApplication is destroyed, but they are detached: Qt stops waiting
// once their work is done, while each is still leaving the process. If exit()
// comes first, whatever stops the process's threads then (the leak checker's
// tracer in a sanitizer build) finds a half-gone thread and crashes.
#pragma once

#include <sys/types.h>

#include <vector>

namespace kv::qt {

class PooledThreadsGone {
public:
    // Notes the pool's threads; call before QApplication is destroyed.
    void Note();
    // Waits, briefly, until the noted threads have left the process.
    ~PooledThreadsGone();

private:
    std::vector<pid_t> noted_;
};

}  // namespace kv::qt
