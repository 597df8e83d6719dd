// Names of the profile files, sections and keys the program uses.
#pragma once

// Named without a directory: the system keeps it in the Windows directory.
inline constexpr char ProgramIni[] = "KORVALEN.INI";
inline constexpr char OptionsSection[] = "options";
inline constexpr char NumberSection[] = "number";
inline constexpr char DesktopSection[] = "Desktop";
inline constexpr char ImagingSection[] = "imaging";

inline constexpr char KeyDirectory[] = "directory";
inline constexpr char KeyPreview[] = "Preview";
inline constexpr char KeyCompression[] = "Compression";
inline constexpr char KeyDeleteTemp[] = "DeleteTemp";
inline constexpr char KeySaveCompressed[] = "SaveCompressed";
inline constexpr char KeyConvert24to8[] = "Convert24to8";
inline constexpr char KeyLastUsed[] = "LastUsed";
inline constexpr char KeyTileWallpaper[] = "TileWallpaper";
inline constexpr char KeyWallpaperStyle[] = "WallpaperStyle";
inline constexpr char KeyFormats[] = "Formats";
