// The one way a file reaches its name: written in full under a temporary
// name beside it (base/temp_file.h), flushed, then renamed over the target,
// so that a reader sees the old file or the new one and never half of
// either. A symbolic link at the target is replaced, never written through.
// On any failure the target stays as it was and the temporary file is gone.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>

namespace kv::atomic {

struct Options {
    mode_t mode = 0666;      // a new file's permissions, less the umask unless exactMode
    bool exactMode = false;  // a new file gets mode itself, whatever the umask
    bool keepMode = false;   // a replaced regular file keeps its own permissions
    // The data reach the disk before the rename and the folder after it, so
    // the new file survives a crash. A file drawn anew at every change and
    // kept by nobody across a restart may do without that wait.
    bool flush = true;
};

// The step that failed, for callers that say which.
enum class Stage { None, Create, Mode, Write, Flush, Close, Rename };

struct Failure {
    Stage stage = Stage::None;
    int error = 0;  // errno; 0 for a write that gave no reason
};

// A temporary file for target, written through fd(), not yet in place.
// Dropped uncommitted, it is closed and removed.
class File {
public:
    // The temporary file beside target; null with *why on failure.
    static std::optional<File> Begin(const std::string& target, const Options& options, Failure* why = nullptr);

    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File();

    int fd() const { return fd_; }
    const std::string& target() const { return target_; }

    // Flushes (as the options say) and closes the file, still under its
    // temporary name: made ahead, to be committed or dropped later.
    bool Seal(Failure* why = nullptr);
    // Seals the file if need be and renames it over target(); with
    // replace false, onto `as` only while no file has that name (then
    // EEXIST, and the file stays for another name). False with *why.
    bool Commit(Failure* why = nullptr);
    bool CommitAs(const std::string& as, bool replace, Failure* why = nullptr);
    // Closes and removes the temporary file now.
    void Abandon();

private:
    File() = default;

    std::string folder_, target_, temp_;
    Options options_;
    int fd_ = -1;
    // Kept open past the seal: once the file has its name, which file it
    // is (temp::NoteWritten) is read from here, never from the name.
    int written_ = -1;
    bool sealed_ = false;
};

// The whole sequence: write fills the file through fd, or returns false to
// give up (errno then says why, when there is a reason).
bool WriteFile(const std::string& target, const std::function<bool(int fd)>& write, const Options& options = {},
               Failure* why = nullptr);
// The same for bytes in memory.
bool WriteFile(const std::string& target, const void* data, std::size_t size, const Options& options = {},
               Failure* why = nullptr);

}  // namespace kv::atomic
