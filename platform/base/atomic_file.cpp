/*
 * Replaces or creates a file so that its name never shows half-written content. Begin makes a
 * temporary file in the target's own folder, the caller writes to its descriptor, Seal optionally
 * flushes and then closes it, and a rename puts it in place. A non-empty temp_ means the temporary
 * file is still ours to delete, which Abandon does on most failures and in the destructor.
 * WriteFile runs the whole sequence in one call.
 */
#include "base/atomic_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "base/temp_file.h"

namespace kv::atomic {

namespace {

void Fail(Failure* why, Stage stage, int error) {
    if (why) *why = {stage, error};
}

// Moves from to a new name that no file has yet.
int RenameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    // Only these two errors mean the flag is unsupported; others, such as EEXIST for a taken name,
    // go back to the caller.
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without RENAME_NOREPLACE: link() never replaces either.
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    ::unlink(from.c_str());
    return 0;
}

}  // namespace

std::optional<File> File::Begin(const std::string& target, const Options& options, Failure* why) {
    const std::size_t cut = target.rfind('/');
    File file;
    // "a.txt" gives ".", "/a.txt" gives "/" and "/x/a.txt" gives "/x". Sharing the folder matters
    // because rename cannot cross file systems.
    file.folder_ = cut == std::string::npos ? "." : (cut == 0 ? "/" : target.substr(0, cut));
    file.target_ = target;
    file.options_ = options;
    struct stat old {};
    // lstat does not follow links, so a symbolic link at the target lends no permissions.
    const bool replaces = options.keepMode && ::lstat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    // Made private first when its permissions are set after.
    const mode_t createMode = replaces || options.exactMode ? 0600 : options.mode;
    int err = 0;
    auto made =
        temp::Create(file.folder_, cut == std::string::npos ? target : target.substr(cut + 1), createMode, &err);
    if (!made) {
        Fail(why, Stage::Create, err);
        return std::nullopt;
    }
    file.fd_ = made->fd;
    file.temp_ = made->path;
    if (replaces || options.exactMode) {
        // fchmod ignores the umask, unlike the mode given at creation. The mask drops the file
        // type bits: 0100644 becomes 0644.
        if (::fchmod(file.fd_, replaces ? (old.st_mode & 07777) : options.mode) != 0) {
            Fail(why, Stage::Mode, errno);
            return std::nullopt;  // the file's destructor removes it
        }
    }
    return file;
}

File::File(File&& other) noexcept { *this = std::move(other); }

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        Abandon();
        folder_ = std::move(other.folder_);
        target_ = std::move(other.target_);
        // The source is left without a name or descriptors, so its destructor neither deletes nor
        // closes what has moved here.
        temp_ = std::exchange(other.temp_, {});
        options_ = other.options_;
        fd_ = std::exchange(other.fd_, -1);
        written_ = std::exchange(other.written_, -1);
        sealed_ = other.sealed_;
    }
    return *this;
}

File::~File() { Abandon(); }

void File::Abandon() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (written_ >= 0) ::close(written_);
    written_ = -1;
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
}

bool File::Seal(Failure* why) {
    // A second call does no work, which lets CommitAs be tried again under another name.
    if (sealed_) return !temp_.empty();
    if (temp_.empty()) {
        Fail(why, Stage::Create, EBADF);
        return false;
    }
    if (options_.flush && ::fsync(fd_) != 0) {
        Fail(why, Stage::Flush, errno);
        Abandon();
        return false;
    }
    // The duplicate keeps the written file open for NoteWritten after the rename. If it fails,
    // written_ is -1 and that step is skipped.
    written_ = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    const int closed = ::close(fd_);
    // Cleared even when close failed, so that Abandon does not close the same number again.
    fd_ = -1;
    if (closed != 0) {
        Fail(why, Stage::Close, errno);
        Abandon();
        return false;
    }
    sealed_ = true;
    return true;
}

bool File::Commit(Failure* why) { return CommitAs(target_, true, why); }

bool File::CommitAs(const std::string& as, bool replace, Failure* why) {
    if (!Seal(why)) return false;
    const int err = replace ? (::rename(temp_.c_str(), as.c_str()) == 0 ? 0 : errno) : RenameNoReplace(temp_, as);
    if (err != 0) {
        Fail(why, Stage::Rename, err);
        // Another name may be free; anything else ends the file.
        if (replace || err != EEXIST) Abandon();
        return false;
    }
    // The old name is gone after the rename, so it must not be unlinked later.
    temp_.clear();
    if (written_ >= 0) {
        temp::NoteWritten(as, written_);
        ::close(written_);
        written_ = -1;
    }
    // The rename itself is durable only once the folder is flushed.
    if (options_.flush) temp::SyncFolder(folder_);
    return true;
}

bool WriteFile(const std::string& target, const std::function<bool(int fd)>& write, const Options& options,
               Failure* why) {
    auto file = File::Begin(target, options, why);
    if (!file) return false;
    // A callback that fails without setting errno then reports 0 and not a stale error.
    errno = 0;
    if (!write(file->fd())) {
        Fail(why, Stage::Write, errno);
        return false;
    }
    return file->Commit(why);
}

bool WriteFile(const std::string& target, const void* data, std::size_t size, const Options& options, Failure* why) {
    return WriteFile(
        target, [&](int fd) { return temp::WriteAll(fd, data, size); }, options, why);
}

}  // namespace kv::atomic
