// The qt shell's wait for Qt's detached pool threads at its end: a thread
// that is still leaving the process when the wait starts is gone after it.
#include <pthread.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "shells/qt/pooled_threads.h"

namespace {

bool TaskPresent(pid_t tid) {
    struct stat st {};
    return stat(("/proc/self/task/" + std::to_string(tid)).c_str(), &st) == 0;
}

// A detached thread under the pool's name that, told to end, takes a while
// to leave, as a pool thread does under load.
pid_t StartLeavingThread(std::atomic<bool>& end, const char* name) {
    std::atomic<pid_t> tid{0};
    std::thread([&tid, &end, name] {
        pthread_setname_np(pthread_self(), name);
        tid = static_cast<pid_t>(syscall(SYS_gettid));
        while (!end) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }).detach();
    while (tid == 0) std::this_thread::yield();
    // The name is set before the id is published.
    return tid;
}

TEST(PooledThreads, AThreadStillLeavingIsGoneWhenTheWaitEnds) {
    std::atomic<bool> end{false};
    const pid_t tid = StartLeavingThread(end, "Thread (pooled)");
    {
        kv::qt::PooledThreadsGone gone;
        gone.Note();
        end = true;
    }
    EXPECT_FALSE(TaskPresent(tid)) << "thread " << tid << " was still in the process";
}

TEST(PooledThreads, OtherThreadsAreNotWaitedFor) {
    std::atomic<bool> end{false};
    const pid_t tid = StartLeavingThread(end, "korvalen-other");
    {
        kv::qt::PooledThreadsGone gone;
        gone.Note();
        end = true;
    }
    EXPECT_TRUE(TaskPresent(tid)) << "the wait waited for a thread of another name";
    while (TaskPresent(tid)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

}  // namespace
