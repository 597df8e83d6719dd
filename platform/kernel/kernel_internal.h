// What the kernel's files share: the drive table, the DOS view's directory
// listing with its 8.3 names, and the state StartKernel sets up.
#pragma once

// Private to platform/kernel: other modules use its public headers.
#ifndef KV_MODULE_KERNEL
#error "kernel_internal.h is private to platform/kernel"
#endif

#include <mutex>
#include <string>
#include <vector>

namespace kv::kernel {

// One drive of the DOS view.
struct Drive {
    char letter;            // 'A'..'Z'
    std::string hostRoot;   // absolute, no trailing slash except "/"
};

// The kernel's state; guarded by StateMutex().
struct KernelState {
    std::string dataFolder;
    std::vector<Drive> drives;
    char currentDrive = 'C';
    std::string currentDirs[26];   // per drive, DOS form without the drive: "\WINDOWS"
    int versionMajor = 3;
    int versionMinor = 10;
    std::string environment;       // NAME=value\0...\0\0
};
KernelState& State();
std::recursive_mutex& StateMutex();

// An entry of a host directory as the DOS view shows it.
struct DosEntry {
    std::string hostName;   // the name on the host
    std::string dosName;    // upper-case 8.3 name or alias
};
// Lists a host directory with the DOS names of its entries ("." and ".."
// left out). False when it cannot be read.
bool ListDosDirectory(const std::string& hostDir, std::vector<DosEntry>* entries);
// True when name is a valid 8.3 name (either case).
bool IsValid83(const std::string& name);
std::string UpperAscii(std::string s);
bool EqualNoCase(const std::string& a, const std::string& b);
// The DOS name of one existing host entry (parent directory + host name).
std::string DosNameOf(const std::string& hostDir, const std::string& hostName);

// Splits a DOS path into drive letter, absolute component list (after "."
// and ".." are applied) from the current directory. False when the drive is
// not in the table.
bool ParseDosPath(const std::string& dosPath, char* drive, std::vector<std::string>* components,
                  bool* trailingSeparator);
const Drive* FindDrive(char letter);
// Resolves one DOS component inside a host directory: the host name, or
// empty when nothing there matches.
std::string ResolveComponent(const std::string& hostDir, const std::string& component);

// Joins host paths without doubling the slash.
std::string JoinHost(const std::string& dir, const std::string& name);

// Reads the drive table, writing a documented default when it is missing.
bool LoadDriveTable(const std::string& dataFolder, std::vector<Drive>* drives, std::string* error);
// Builds the DOS environment block from the host's.
void BuildEnvironment();
// The directory holding the running executable, on the host.
std::string ExecutableDirectory();

// Replaces a file through a flushed temporary sibling and a rename.
bool WriteFileAtomically(const std::string& hostPath, const std::string& bytes);

// Profile writes emit a journal event; the file is named by its name part.
std::string ProfileJournalName(const std::string& file);

}  // namespace kv::kernel
