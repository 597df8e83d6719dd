// COMMDLG: the open and save dialogs.
#pragma once

#include "wintypes.h"

struct OPENFILENAME {
    DWORD lStructSize = sizeof(OPENFILENAME);
    HWND hwndOwner = nullptr;
    HINSTANCE hInstance = nullptr;
    // Pairs of description and pattern, each null-terminated, the list ended
    // by an extra null: "BMP\0*.bmp\0GIF\0*.gif\0\0".
    LPCSTR lpstrFilter = nullptr;
    LPSTR lpstrCustomFilter = nullptr;
    DWORD nMaxCustFilter = 0;
    DWORD nFilterIndex = 0;     // in: selected filter from 1; out: the one chosen
    LPSTR lpstrFile = nullptr;  // in: initial name; out: the full DOS path
    DWORD nMaxFile = 0;
    LPSTR lpstrFileTitle = nullptr;  // out: the name part
    DWORD nMaxFileTitle = 0;
    LPCSTR lpstrInitialDir = nullptr;
    LPCSTR lpstrTitle = nullptr;
    DWORD Flags = 0;
    WORD nFileOffset = 0;
    WORD nFileExtension = 0;
    LPCSTR lpstrDefExt = nullptr;  // appended to a name typed without extension
    LPARAM lCustData = 0;
    void* lpfnHook = nullptr;
    LPCSTR lpTemplateName = nullptr;
};
constexpr DWORD OFN_READONLY = 0x00000001;
constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_NOCHANGEDIR = 0x00000008;
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
constexpr DWORD OFN_CREATEPROMPT = 0x00002000;
// From later Windows: return a link's own name rather than the file it names.
constexpr DWORD OFN_NODEREFERENCELINKS = 0x00100000;

// TRUE when the user chose a file. Without OFN_NOCHANGEDIR the DOS current
// directory is left at the chosen file's directory. A name chosen in the
// save dialog that is a symbolic link to a regular file comes back as the
// DOS path of that file (as later Windows returns a shortcut's target), so
// the program saves through the link; every other write replaces a link.
BOOL GetOpenFileName(OPENFILENAME* ofn);
BOOL GetSaveFileName(OPENFILENAME* ofn);
