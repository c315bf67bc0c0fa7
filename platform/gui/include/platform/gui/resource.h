// Resources of a module: string tables, menus, dialog templates, pictures and custom data, compiled
// at build time (tools/rescomp) into constant tables that a module registers under its handle. A
// resource-only shared library (the language library) exports its table as "TavoResources" and is
// found through its LoadLibrary handle without registration.
#pragma once

#include "platform/gui/gdi.h"
#include "platform/gui/menu.h"
#include "platform/gui/user.h"

namespace gui {

// The tables as the compiler emits them. Texts are GBK and null-terminated. A resource is named by a
// number (name null) or by an upper-case name (id 0). Every array is sorted by (type, id, name).

struct ResourceString {
    WORD id;
    WORD length; // bytes, without the terminating null
    const char* text;
};

// One menu item in pre-order; depth 0 items form the menu itself, a popup's items follow it one
// level deeper.
struct ResourceMenuItem {
    WORD depth;
    WORD id;
    UINT flags; // MF_* (MF_POPUP, MF_SEPARATOR, MF_GRAYED, MF_CHECKED, ...)
    const char* text;
};

struct ResourceMenu {
    WORD id;
    const char* name;
    const ResourceMenuItem* items;
    DWORD count;
};

// Dialog templates in dialog units.
struct ResourceDialogItem {
    const char* className;
    const char* text;
    DWORD style;
    DWORD exStyle;
    short x;
    short y;
    short cx;
    short cy;
    WORD id;
};

struct ResourceDialog {
    WORD id;
    const char* name;
    DWORD style;
    DWORD exStyle;
    short x;
    short y;
    short cx;
    short cy;
    const char* caption;
    const char* className; // null: the standard dialog class
    const char* fontFace;  // null: the standard dialog font
    WORD pointSize;
    WORD fontWeight;
    BYTE italic;
    BYTE charSet;
    const ResourceDialogItem* items;
    WORD itemCount;
};

// Raw resources: pictures (RT_BITMAP, RT_GROUP_ICON, RT_GROUP_CURSOR) as the bytes of their BMP, PNG,
// ICO or CUR file, RT_RCDATA and custom types ("IMAGE") as the file's bytes.
struct ResourceData {
    WORD typeId;          // RT_* number, or 0 with typeName
    const char* typeName; // custom type, upper case
    WORD id;
    const char* name;
    const unsigned char* data;
    DWORD size;
};

#define TAVO_RESOURCE_TABLE_VERSION 1u
struct ResourceTable {
    DWORD version; // TAVO_RESOURCE_TABLE_VERSION
    const ResourceString* strings;
    DWORD stringCount;
    const ResourceMenu* menus;
    DWORD menuCount;
    const ResourceDialog* dialogs;
    DWORD dialogCount;
    const ResourceData* data;
    DWORD dataCount;
};

// The export of a resource-only library.
#define TAVO_RESOURCE_EXPORT "TavoResources"
using ResourceTableFunction = const ResourceTable* (*)();

// Adds a table to a module (null: the program's own module, GetModuleHandle(nullptr)); a module may
// carry several tables, searched in the order they were added. Also installs the resource finder of
// LoadBitmap/LoadIcon/LoadCursor/LoadImage.
void RegisterResources(HINSTANCE module, const ResourceTable* table);
void UnregisterResources(HINSTANCE module);
// Installs the finder alone (a program that only loads a language library).
void InstallResourceFinder();

// The text of a string in a module's table, without copying; false for an unknown id.
bool FindStringResource(HINSTANCE module, UINT id, const char** text, size_t* length);

// The dialog template named by an id (MAKEINTRESOURCE) or a name in a module; null when absent.
const ResourceDialog* FindDialogResource(HINSTANCE module, LPCSTR name);

} // namespace gui

typedef struct HRSRC__* HRSRC;

#ifndef ERROR_RESOURCE_DATA_NOT_FOUND
#define ERROR_RESOURCE_DATA_NOT_FOUND 1812L
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813L
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814L
#endif

// A null module names the program's own module. LoadString copies at most size - 1 bytes, never half
// a double-byte character, and returns the bytes copied (0 and an empty buffer for an unknown id).
int LoadString(HINSTANCE module, UINT id, LPSTR buffer, int size);
#define LoadStringA LoadString
// Raw resources by name and type (RT_BITMAP, RT_GROUP_ICON (RT_ICON too), RT_GROUP_CURSOR
// (RT_CURSOR too), RT_RCDATA or a custom type name such as "IMAGE").
HRSRC FindResource(HINSTANCE module, LPCSTR name, LPCSTR type);
#define FindResourceA FindResource
HGLOBAL LoadResource(HINSTANCE module, HRSRC resource);
LPVOID LockResource(HGLOBAL data);
DWORD SizeofResource(HINSTANCE module, HRSRC resource);
BOOL FreeResource(HGLOBAL data);
// A new menu (a menu bar with its popups) from a menu resource; null when absent.
HMENU LoadMenu(HINSTANCE module, LPCSTR name);
#define LoadMenuA LoadMenu
