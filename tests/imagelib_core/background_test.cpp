// The background worker: jobs done in the order given, Drain waiting for
// them, and the process waiting for the last of them as it exits.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "base/background.h"
#include "test_support.h"

namespace {

using namespace kvtest;

TEST(Background, JobsRunInOrderAndDrainWaitsForThem) {
    kv::background::Start();
    std::mutex mutex;
    std::vector<int> done;
    for (int i = 0; i < 50; ++i)
        kv::background::Run([&, i] {
            if (i == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            std::lock_guard<std::mutex> lock(mutex);
            done.push_back(i);
        });
    kv::background::Drain();
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_EQ(done.size(), 50u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(done[static_cast<std::size_t>(i)], i);
}

TEST(Background, JobsRunOnAnotherThread) {
    const std::thread::id caller = std::this_thread::get_id();
    std::thread::id ran;
    kv::background::Run([&] { ran = std::this_thread::get_id(); });
    kv::background::Drain();
    EXPECT_NE(ran, caller);
}

TEST(Background, TheProcessWaitsForQueuedJobsAsItExits) {
    ScratchDir dir;
    const std::string mark = (dir / "mark").string();
    // A process of its own that queues a slow job just before it ends.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        kv::background::Run([mark] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            std::ofstream(mark) << "done";
        });
        std::exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // The file is complete once the child has been reaped, not some time later.
    EXPECT_EQ(readFile(dir / "mark"), (std::vector<std::uint8_t>{'d', 'o', 'n', 'e'}));
}

}  // namespace
