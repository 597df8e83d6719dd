// The kernel started on a new data folder under /tmp, for test programs that
// run the platform in their own process.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "kernel/kernel.h"

namespace kvtest {

// Makes /tmp/<tag>-XXXXXX and starts the kernel with it as the data folder.
inline ::testing::AssertionResult StartKernelInNewHome(const char* tag, std::string* home) {
    std::string pattern = std::string("/tmp/") + tag + "-XXXXXX";
    if (!mkdtemp(pattern.data())) return ::testing::AssertionFailure() << "cannot make " << pattern;
    *home = pattern;
    kv::KernelConfig config;
    config.dataFolder = *home;
    std::string error;
    if (!kv::StartKernel(config, &error)) return ::testing::AssertionFailure() << "kernel: " << error;
    return ::testing::AssertionSuccess();
}

}  // namespace kvtest
