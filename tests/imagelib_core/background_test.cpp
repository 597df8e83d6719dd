// The background worker: jobs done in the order given, Drain waiting for
// them, and the process waiting for the last of them as it exits.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "core/background.h"
#include "test_support.h"

namespace {

using namespace kvtest;

TEST(Background, JobsRunInOrderAndDrainWaitsForThem) {
    img::background::Start();
    std::mutex mutex;
    std::vector<int> done;
    for (int i = 0; i < 50; ++i)
        img::background::Run([&, i] {
            if (i == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            std::lock_guard<std::mutex> lock(mutex);
            done.push_back(i);
        });
    img::background::Drain();
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_EQ(done.size(), 50u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(done[static_cast<std::size_t>(i)], i);
}

TEST(Background, JobsRunOnAnotherThread) {
    const std::thread::id caller = std::this_thread::get_id();
    std::thread::id ran;
    img::background::Run([&] { ran = std::this_thread::get_id(); });
    img::background::Drain();
    EXPECT_NE(ran, caller);
}

// Run by the test below in a process of its own: a slow job queued just
// before the process ends.
TEST(Background, DISABLED_ExitingProcess) {
    const char* mark = std::getenv("KV_BACKGROUND_MARK");
    ASSERT_NE(mark, nullptr);
    const std::string path = mark;
    img::background::Run([path] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::ofstream(path) << "done";
    });
}

TEST(Background, TheProcessWaitsForQueuedJobsAsItExits) {
    ScratchDir dir;
    const std::string mark = (dir / "mark").string();
    ::setenv("KV_BACKGROUND_MARK", mark.c_str(), 1);
    const RunResult child =
        run({"/proc/self/exe", "--gtest_also_run_disabled_tests", "--gtest_filter=Background.DISABLED_ExitingProcess"});
    ::unsetenv("KV_BACKGROUND_MARK");
    ASSERT_EQ(child.status, 0) << child.out << child.err;
    // The file is complete once the child has been reaped, not some time later.
    EXPECT_EQ(readFile(dir / "mark"), (std::vector<std::uint8_t>{'d', 'o', 'n', 'e'}));
}

}  // namespace
