// The toolkit's gallery pages: writes <folder>/NN-toolkit-<family>-<language>.png from number
// `first` on; returns the number of pictures that could not be written.
#pragma once

#include "platform/mfc/mfc.h"

#include <initializer_list>

int SnapToolkitPages(const char* folder, int first);

// A page of the gallery: draws itself in the language of g_chs and saves the desktop to `path`.
struct GalleryPage {
    const char* name;
    bool (*snap)(const char* path);
};
// Writes each page in Latin, then Chinese, as <folder>/NN-<name>-<language>.png from number `first`
// on; returns the number of pictures that could not be written.
int SnapPagesInBothLanguages(const char* folder, int first, std::initializer_list<GalleryPage> pages);

// The list, calendar, tree and grid-editor pages (toolkit_list_pages.cpp).
bool SnapToolkitLists(const char* path, bool chinese);
bool SnapToolkitCalendars(const char* path, bool chinese);
bool SnapToolkitTrees(const char* path, bool chinese);
bool SnapToolkitGridEditor(const char* path, bool chinese);
// Shared by the page files: a text in the page's language (the Chinese one in UTF-8, kept as GBK),
// and a few rounds of message dispatch and painting.
extern bool g_chs;
const char* Text(const char* latin, const char* chineseUtf8);
void Pump();
// The program's own resources in Chinese, the English language library for the Latin pages.
class CLanguage {
public:
    CLanguage() {
        if (!g_chs && (m_english = LoadLibrary("Tavo-2000ENU.DLL")) != nullptr)
            AfxSetResourceHandle(m_english);
    }
    ~CLanguage() {
        if (m_english) {
            AfxSetResourceHandle(nullptr);
            FreeLibrary(m_english);
        }
    }

private:
    HMODULE m_english = nullptr;
};
// Pages of toolkit_panels.cpp: small skinned windows, notices and meters; docking bar, drawers,
// alignment tool and icon picker.
bool SnapPanels(const char* path);
bool SnapDocking(const char* path);
// The schedule grid, the skinned scrolling controls and the usage panel (toolkit_sched_pages.cpp),
// from number `first` on.
int SnapToolkitSchedPages(const char* folder, int first);
