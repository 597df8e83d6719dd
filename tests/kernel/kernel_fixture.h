// A fresh data folder and home for every test, with the kernel started on it.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/journal.h"
#include "kernel/kernel.h"

namespace kvtest {

namespace fs = std::filesystem;

// Gives each test a throwaway directory tree and file helpers to inspect it. Setup points the
// environment into that tree before starting the kernel, and teardown deletes it. A test may call
// Start again to act out a second run over the same files.
inline void WriteBytes(const std::string& path, const std::string& bytes) {
    // An output stream creates no directories, so missing parents are made first.
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A missing file reads as an empty string, just like an empty one.
inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class KernelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the X's in place, so this must be a writable array.
        char pattern[] = "/tmp/kv-kernel-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root = pattern;
        home = root + "/home";
        data = home + "/.local/share/korvalen";
        // Only the home is made here; the data folder is left for the kernel to create.
        fs::create_directories(home);
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("KORVALEN_HOME", data.c_str(), 1);
        Start();
    }
    void TearDown() override {
        std::error_code ec;
        fs::current_path("/", ec);
        // Read-only bits set by a test must not stop the clean-up.
        for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator();
             it.increment(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(root, ec);
    }
    // A failed assertion returns from Start alone, leaving driveC and windows unchanged.
    void Start() {
        std::string error;
        ASSERT_TRUE(kv::StartKernel({}, &error)) << error;
        driveC = data + "/drive_c";
        windows = driveC + "/WINDOWS";
    }
    // Opens a journal in the test folder; Journal() gives its lines so far.
    void OpenJournal() {
        journalPath = root + "/journal.jsonl";
        ASSERT_TRUE(kv::journal::Open(journalPath));
    }
    // Before OpenJournal the path is empty, so this gives no lines.
    std::vector<std::string> Journal() const { return ReadLines(journalPath); }
    static std::string Event(const char* ev, kv::journal::Fields fields) {
        // Puts ev first: op=enddoc under "print" becomes ev=print, op=enddoc.
        fields.insert(fields.begin(), {"ev", ev});
        return kv::journal::Value::Object(std::move(fields)).Serialize();
    }

    std::string root, home, data, driveC, windows, journalPath;
};

}  // namespace kvtest
