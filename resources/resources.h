// The program's resources: the view window's menu, the dialogs, the
// accelerator table and the icon, described as data and registered once
// at start so the Load* calls and the dialogs find them by name.
#pragma once

#include "user/user.h"

// Registers every resource of the program; WinMain calls it first.
void RegisterProgramResources();

// The pieces, one per file.
void RegisterProgramMenus();
void RegisterProgramDialogs();
void RegisterProgramAccelerators();
void RegisterProgramIcon();

// The icon's picture, also used to make the desktop file's PNG.
const IconTemplate& ProgramIcon();
