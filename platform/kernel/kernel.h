// KERNEL: version, profile files, the Windows directory, temporary file
// names, the DOS environment and the DOS view of the file system.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "wintypes.h"

// Windows 3.1 reported 3.10 as major 3 in the low byte, minor 10 in the next;
// the DOS version sits in the high word. Ours reports what the session set
// (default 3.10, DOS 5.0).
DWORD GetVersion();

// Copies the Windows directory, "C:\WINDOWS", without a trailing backslash;
// returns its length, or the size needed when the buffer is too small.
UINT GetWindowsDirectory(LPSTR buffer, UINT size);

// Profile files with Windows semantics. A file name without a directory lies
// in the Windows directory. Section and key names match without regard to
// case; an integer read takes the leading decimal digits (none: 0; a missing
// key or file: the default); a write keeps comments, other keys and their
// order, creates the file on first write, and replaces it atomically.
// A null value in a write deletes the key, a null key the whole section; a
// null section is not supported. A read with a null key lists the section's
// key names (a null section: the section names), each ended by a NUL, with
// one more NUL at the end. A write refuses a section, key or value holding
// a line break (it would start keys of its own) and a read-only file.
UINT GetPrivateProfileInt(LPCSTR section, LPCSTR key, int defaultValue, LPCSTR file);
int GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, int size, LPCSTR file);
BOOL WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file);
// The same on WIN.INI.
UINT GetProfileInt(LPCSTR section, LPCSTR key, int defaultValue);
int GetProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, int size);
BOOL WriteProfileString(LPCSTR section, LPCSTR key, LPCSTR value);

// Makes a name "<TEMP>\~<prefix><hex>.TMP" in the TEMP directory (drive 0) and,
// with unique number 0, creates the file empty and picks an unused number.
// Returns the number used, 0 on failure.
int GetTempFileName(BYTE driveLetter, LPCSTR prefix, UINT unique, LPSTR tempFileName);

// The DOS environment block: "NAME=value\0NAME=value\0\0". PATH and TEMP are
// given as DOS paths.
LPCSTR GetDOSEnvironment();

// Global memory, as clipboard data travels in it.
HGLOBAL GlobalAlloc(UINT flags, DWORD bytes);
void* GlobalLock(HGLOBAL mem);
BOOL GlobalUnlock(HGLOBAL mem);
DWORD GlobalSize(HGLOBAL mem);
HGLOBAL GlobalFree(HGLOBAL mem);
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;

// The C runtime's DOS file calls, on the DOS view of the host file system.
// Attributes as DOS knows them.
constexpr unsigned FA_NORMAL = 0x00;
constexpr unsigned FA_RDONLY = 0x01;
constexpr unsigned FA_HIDDEN = 0x02;
constexpr unsigned FA_SYSTEM = 0x04;
constexpr unsigned FA_LABEL = 0x08;
constexpr unsigned FA_DIREC = 0x10;
constexpr unsigned FA_ARCH = 0x20;

struct DosFindData {
    unsigned attrib;
    DWORD size;
    char name[13];         // 8.3 name as the DOS view shows it
    std::string hostPath;  // where it lies on the host
};

// findfirst: the first entry matching the path (wildcards * and ? in the last
// component) whose attributes fit: ordinary files always, hidden, system and
// directories only when asked for. 0 when found, -1 otherwise.
int DosFindFirst(LPCSTR path, unsigned attrib, DosFindData* found);
// Every entry matching, in the order of their DOS names (the host keeps no
// stable directory order); with FA_DIREC a folder below a drive's root also
// lists "..". Returns how many were given, -1 when the folder cannot be read.
// Wildcards match as DOS does: "*.*" every name, "*" names without extension.
int DosFindAll(LPCSTR path, unsigned attrib, void (*each)(const DosFindData&, void*), void* context);
// Sets the attributes (read-only is the owner's write bit; hidden is a
// leading dot and cannot be changed here). 0 on success, -1 otherwise.
int DosSetFileAttr(LPCSTR path, unsigned attrib);
// Deletes a file; as in DOS a read-only file or a directory is refused.
// Emits the journal event `delete`. 0 on success, -1 otherwise.
int DosUnlink(LPCSTR path);
// A file decided on now and deleted later. Windows kept such a file by its
// path; here another file may take over the path's DOS name meanwhile, so a
// hold keeps which file the path named when it was taken (its volume and
// file index, and where it lay). DosHoldFile gives 0 when the path names no
// file. DosHeldFileExists is TRUE while that same file is still there.
// DosUnlinkHeld deletes it only then (a read-only one too), emits `delete`
// with the path the hold was taken on, and gives 0 on success, else -1.
UINT DosHoldFile(LPCSTR path);
BOOL DosHeldFileExists(UINT hold);
int DosUnlinkHeld(UINT hold);
void DosReleaseHold(UINT hold);
// The current drive and directory of the DOS view, e.g. "C:\WINDOWS".
// Text for whoever watches the program's diagnostics: standard error here.
void OutputDebugString(LPCSTR text);

std::string DosGetCurrentDirectory();
int DosSetCurrentDirectory(LPCSTR path);

namespace kv {
// A profile write of the platform's own set-up (the printers' defaults):
// the same as WritePrivateProfileString, but not the program's, so not journaled.
BOOL WriteProfileQuietly(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file);
// Every key of a profile section with its value, as the reads above give
// them, in file order, from one reading of the file: for the platform's
// lists of thousands of entries, where a read for each key would read and
// split the whole file each time.
std::vector<std::pair<std::string, std::string>> ReadProfileSection(LPCSTR section, LPCSTR file);
// The DOS view's mapping, for the platform's own modules and the imaging
// library: DOS path (absolute or relative to the DOS current directory) to
// host path. A file that does not exist yet maps through its existing parent
// and keeps its given name. Empty when the drive or a parent does not exist.
std::string DosToHost(const std::string& dosPath);
// DosFindAll for listings of names: each entry's size is 0 and its
// read-only bit clear, so a folder of ordinary files costs no stat a file.
int DosFindAllNames(LPCSTR path, unsigned attrib, void (*each)(const DosFindData&, void*), void* context);
// The same as names and attributes alone, appended to `names` in one go:
// for list boxes, which keep only the names.
struct DosListedName {
    std::string name;
    unsigned attrib;
};
int DosListNames(LPCSTR path, unsigned attrib, std::vector<DosListedName>* names);
// Host path to DOS path (8.3 aliases where needed); empty when no drive holds it.
std::string HostToDos(const std::string& hostPath);
// The data folder ($KORVALEN_HOME) and the Windows directory on the host.
const std::string& DataFolder();
std::string HostWindowsDirectory();

// Start-up of the kernel: creates the data folder and what is missing in it
// (drive_c\WINDOWS with WIN.INI, TEMP, the drive table), reads the drive
// table and sets the DOS current directory from the host's when a drive
// holds it (else C:\WINDOWS). False with a reason when the folder cannot be
// made or written.
struct KernelConfig {
    std::string dataFolder;  // empty: $KORVALEN_HOME, else $XDG_DATA_HOME/korvalen
    int versionMajor = 3;
    int versionMinor = 10;
};
bool StartKernel(const KernelConfig& config, std::string* error);
// What GetVersion reports from now on (a script's `version` header).
void SetVersion(int major, int minor);
}  // namespace kv
