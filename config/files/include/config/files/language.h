// The choice of the language resource library. A translation is a resource library beside the
// program named after it: the program path without ".exe", a three-letter language abbreviation
// and ".DLL" ("Tavo-2000ENU.DLL", on Linux libTavo-2000ENU.so). Start-up builds a list of candidate
// languages from the user's and the system's settings and loads the first library that exists; the
// caller makes it the resource module. Without one the program's own (Chinese) resources serve.
#pragma once

#include "platform/win32/win32.h"

enum { UiLangMaxIds = 10 };

// Adds the language (converted to its locale) and then its primary language (converted likewise)
// to the program-wide candidate list. The id when added or already present, 0 when the list is
// full. An id is compared as given with the converted entries, so a language may stand twice.
LANGID AddUiLangId(LANGID id);
// Adds the user's and then the system's default language.
void DetectLangIds();
// Adds the user's and the system's user-interface language, then the system default locale
// (LOCALE_SYSTEM_DEFAULT, 0x800, abbreviated "LOC"), which takes the tenth place when the list is
// full. The first candidate.
LCID SelectUILanguage();
// Loads the first library that exists for `preferred` (when not 0) and then the listed candidates,
// in order; null when none loads, when a candidate has no abbreviation (the search ends there) or
// when the module path is 269 characters or longer.
HMODULE LoadLanguageDll(const char* modulePath, LCID preferred);
// Start-up's use of the above: fills the list when it is empty and loads the library named after
// the program file `modulePath`. Null when none loads.
HMODULE LoadUiLanguageLibrary(const char* modulePath);

// The candidate list (up to UiLangMaxIds entries) and its count; emptying it lets a new choice
// begin.
int GetUiLangIds(LCID ids[UiLangMaxIds]);
void ResetUiLangIds();
