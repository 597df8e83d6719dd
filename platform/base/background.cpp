#include "base/background.h"

#include <pthread.h>

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace kv::background {

namespace {

struct Worker {
    std::mutex mutex;
    std::condition_variable wake, idle;
    std::deque<std::function<void()>> jobs;
    bool busy = false;
    bool stopping = false;
    bool stopped = false;  // at exit: jobs run where they are given
    std::thread thread;
};

// Made once and never destroyed: a job may be given while other static
// objects are being destroyed, and it must still find the worker's state.
Worker*& Slot() {
    static Worker* worker = new Worker;
    return worker;
}
Worker& State() { return *Slot(); }

// A forked child has none of the parent's threads (and perhaps a mutex
// locked by one): it does its jobs itself. The parent's state stays
// reachable, as it cannot be destroyed with a thread it does not have.
Worker* parentsWorker = nullptr;

void AfterFork() {
    parentsWorker = Slot();
    Worker* own = new Worker;
    own->stopped = true;
    Slot() = own;
}

void Loop(Worker* w) {
    std::unique_lock<std::mutex> lock(w->mutex);
    for (;;) {
        w->wake.wait(lock, [w] { return !w->jobs.empty() || w->stopping; });
        if (w->jobs.empty()) return;
        std::function<void()> job = std::move(w->jobs.front());
        w->jobs.pop_front();
        w->busy = true;
        lock.unlock();
        job();
        lock.lock();
        w->busy = false;
        if (w->jobs.empty()) w->idle.notify_all();
    }
}

// At exit the queued jobs are finished before the process goes. An idle
// worker is left to end with the process: waking and joining it would only
// cost the exit time.
void Stop() {
    Worker& w = State();
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(w.mutex);
        w.stopping = true;
        if (w.jobs.empty() && !w.busy) {
            w.stopped = true;
            return;
        }
        thread = std::move(w.thread);
    }
    w.wake.notify_all();
    if (thread.joinable()) thread.join();
    std::lock_guard<std::mutex> lock(w.mutex);
    w.stopped = true;
}

// True when a worker exists or was just made; w.mutex is held.
bool Ensure(Worker& w) {
    if (w.stopping || w.stopped) return false;
    if (w.thread.joinable()) return true;
    // Nobody would wait for a worker at exit without this: do without one.
    static const bool registered = std::atexit(Stop) == 0 && pthread_atfork(nullptr, nullptr, AfterFork) == 0;
    if (!registered) return false;
    try {
        w.thread = std::thread(Loop, &w);
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

}  // namespace

void Start() {
    Worker& w = State();
    std::lock_guard<std::mutex> lock(w.mutex);
    Ensure(w);
}

void Run(std::function<void()> job) {
    Worker& w = State();
    {
        std::lock_guard<std::mutex> lock(w.mutex);
        if (Ensure(w)) {
            w.jobs.push_back(std::move(job));
            w.wake.notify_one();
            return;
        }
    }
    job();
}

void Drain() {
    Worker& w = State();
    std::unique_lock<std::mutex> lock(w.mutex);
    w.idle.wait(lock, [&w] { return w.jobs.empty() && !w.busy; });
}

}  // namespace kv::background
