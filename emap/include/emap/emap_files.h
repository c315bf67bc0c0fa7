// The map pictures: checks of a picture the operator chooses, the copy's name in the program
// folder's "Emap" folder, and deletion that touches nothing outside that folder (a stored path may
// come from a restored backup).
#pragma once

#include "platform/win32/types.h"

#include <string>

constexpr long kEmapMaxPictureBytes = 10485760;

// The program folder's "Emap" folder with a trailing backslash; made when missing ("" on failure).
std::string EmapFolder();
// A map's stored path for a copy named so in the "Emap" folder: relative to the program folder
// ("Emap\\<name>"), so that maps survive a move of the program folder or a restored backup.
std::string EmapStoredPath(const std::string& copyName);
// The file a stored path names: a relative path lies under the program folder; an absolute one (a
// drive letter, or a leading slash or backslash, as older maps hold) is taken as it is.
std::string EmapPicturePath(const std::string& stored);
// "<base>_<tick>.<ext>": base is the file name before its first dot, ext the text after its last;
// a name without a dot keeps its whole name as base and gets no extension.
std::string EmapPictureName(const std::string& chosenPath, DWORD tick);
// True when the file (a stored path, resolved as above) exists and its canonical path lies inside the
// "Emap" folder.
bool IsEmapOwnedFile(const std::string& path);
// Deletes the picture (a stored path) only when it is the program's own copy; false otherwise or on
// failure.
bool DeleteEmapPicture(const std::string& path);
// 0 when the file is a whole BMP, JPEG or PNG picture of at most 10 MB, else the string-table id of
// the operator's message: 2315 too large, 2324 unreadable or not a picture.
UINT CheckEmapPicture(const std::string& path);
// A map or element name with \ * " : < > / ? | % or '.
bool EmapNameHasIllegalChars(const std::string& name);
std::string EmapTrim(const std::string& text);
