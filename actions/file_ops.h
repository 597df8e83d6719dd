// Small steps the image actions share: file existence and deletion on the
// DOS view, derived file names, owned heap strings and the cursor.
#pragma once

#include <string>

#include "wintypes.h"

// A file exists when its path names an ordinary file: not a directory, not a
// volume label. DOS cut the path to 79 characters first; our paths can be
// longer and a cut one would name another file, so the whole path is tested.
bool FileExists(LPCSTR path);

// Clears every attribute (so a read-only file goes too), then erases it.
// True when the file is gone.
bool DeleteDosFile(LPCSTR path);

// A deletion decided now and done later holds the file the path names now,
// so a file that takes over the name meanwhile is not the one deleted.
// HoldFile makes `held` hold the file `path` names (null: none), releasing
// what it held; HoldPendingFile does so for TempBitmapName's file.
void HoldFile(UINT& held, LPCSTR path);
void HoldPendingFile(LPCSTR path);
// The pending file is still there: the held file, else (nothing held) a
// file of that name.
bool PendingFileExists(LPCSTR path, UINT held);
// Erases the pending file as DeleteDosFile does; true when it is gone.
bool DeletePendingFile(LPCSTR path, UINT held);

// The path with its last four characters replaced by `extension` (".BMP",
// ".GIF" ...), so the new file lies beside the source. A name part shorter
// than four characters has no four characters to give: then its extension
// (from the last dot) is replaced, or the extension is appended.
std::string ReplaceLastFour(LPCSTR path, LPCSTR extension);

// The wallpaper bitmap that belongs beside an image.
std::string SiblingBitmapName(LPCSTR path);

// A path relative to the DOS current directory made whole, so that it still
// names the same file after a dialog has moved the current directory.
std::string AbsoluteDosPath(LPCSTR path);

// True when two DOS paths name the same file: equal without regard to case,
// or resolved by the DOS view to the same host file.
bool SameDosFile(LPCSTR a, LPCSTR b);

// new[] copies, released by the owner; ReplaceString frees the old value.
char* CopyString(LPCSTR text);
void ReplaceString(char*& slot, LPCSTR text);

void ShowWaitCursor();
void ShowArrowCursor();
