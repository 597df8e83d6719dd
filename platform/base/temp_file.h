// Temporary files that a later run can recognise: ".<target>.kv<pid>-<tag>"
// in the target's folder, made with O_EXCL|O_NOFOLLOW and written through
// the descriptor that made them. The writer's process id in the name lets
// whoever comes next remove what a killed writer left behind.
//
// The imaging core's saves, the profiles, the PDF printer, the pictures of
// the desktop and GetTempFileName all make theirs here (most through
// base/atomic_file.h).
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>

namespace kv::temp {

struct File {
    int fd = -1;
    std::string path;
};

// The parts of a temporary file's name.
struct Parsed {
    std::string target;  // the name it stands for (cut to the first 200 bytes)
    pid_t pid = 0;
    std::string tag;
};

// The tag of an ownership mark: the file says that process owns the
// target beside it, so a stale mark takes its target with it.
inline constexpr const char* kMarkTag = "mark";

std::string NameFor(const std::string& target, pid_t pid, const std::string& tag);
std::optional<Parsed> Parse(const std::string& name);
// True only when no process of that id exists (kill(pid, 0) says ESRCH).
bool ProcessGone(pid_t pid);

// A new, empty temporary file for `target` (a name without folder) in
// `folder`, created with `mode` (less the umask). The stale temporary files
// of the same target are removed first. Sets *err on failure.
std::optional<File> Create(const std::string& folder, const std::string& target, mode_t mode, int* err);
// The ownership mark of this process for `target`, created exclusively.
bool CreateMark(const std::string& folder, const std::string& target);

// Removes, in that folder (not below it), the temporary files whose writer
// is gone: those of `target` only, or all of them when `target` is empty.
// A stale mark also removes its target when no live mark names it.
void RemoveStale(const std::string& folder, const std::string& target);
// The same over a whole tree; symbolic links are never followed.
void RemoveStaleBelow(const std::string& root);

// write(2) until done, through EINTR.
bool WriteAll(int fd, const void* data, std::size_t size);
// Flushes a folder, so that a rename in it survives a crash.
void SyncFolder(const std::string& folder);

// Which file the last completed save made at hostPath, read from the
// descriptor that wrote it once it had its name: by the time anyone asks,
// another program may have renamed its own file onto that name. Taken once.
void NoteWritten(const std::string& hostPath, int fd);
bool TakeWritten(const std::string& hostPath, struct statx* written);

}  // namespace kv::temp
