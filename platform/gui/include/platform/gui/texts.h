// The window layer's own texts (message box buttons, the system menu, the file, folder and print
// dialogs, calendar day names, data-exchange prompts), one table per language. The language follows
// the program's: its own resources are Chinese, and switching to a language library switches these.
#pragma once

#include "platform/gui/user.h"

namespace gui {

enum class Language { Chinese, English };

enum class BuiltIn {
    Ok,
    Cancel,
    Abort,
    Retry,
    Ignore,
    Yes,
    No,
    Error,
    SysRestore,
    SysMove,
    SysSize,
    SysMinimize,
    SysMaximize,
    SysClose,
    Sunday, // Sunday to Saturday follow in order
    Monday,
    Tuesday,
    Wednesday,
    Thursday,
    Friday,
    Saturday,
    Today,
    Folder,
    LocalDisk,
    File,
    FileOfType, // "%s File"
    MyComputer,
    NoSuchDrive,
    FileNotFound,
    PathNotFound,
    AlreadyExists,
    ColumnName,
    ColumnSize,
    ColumnType,
    ColumnModified,
    LookIn,
    Up,
    NewFolder,
    NewFolderName,
    FileName,
    FilesOfType,
    OpenCaption,
    SaveAsCaption,
    OpenButton,
    SaveButton,
    BrowseForFolder,
    ConfirmSaveAs,
    HomeFolder,
    FileSystem,
    Print,
    PrinterName,
    PrintToFile,
    PrintRange,
    PrintAll,
    PrintPages,
    PrintFrom,
    PrintTo,
    PrintCopies,
    PrintNoFile,
    PrintCopiesRange,
    PrintPageRange, // "%d - %d"
    EnterInteger,
    EnterPositiveInteger,
    EnterNumber,
    EnterNumberBetween,  // "%g", "%g"
    EnterIntegerBetween, // "%lld", "%lld"
    EnterAtMost,         // "%d"
    Count
};

// The text in the current language, GBK.
const char* BuiltInText(BuiltIn text);
void SetTextLanguage(Language language);
Language TextLanguage();
// The language of a module's resources: a language library named "<program><code>" with the usual
// three-letter code (ENU, ENG: English; CHS, CHT: Chinese); the program's own resources are Chinese.
Language LanguageOfModule(HINSTANCE module);

} // namespace gui
