/*
 * Registers the window classes of the standard and common controls, plus the dialog class, from
 * one table that pairs a class name with its window procedure, style bits, extra window bytes and
 * background. Both public entry points lead to the same function, which does the work once, so
 * they can be called repeatedly and from several threads. Windows of these classes can be created
 * after the first call has returned.
 */
#include "control.h"
#include "platform/gui/richedit.h"

#include <mutex>

namespace gui {

void RegisterStandardClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        using namespace gui::controls;
        struct Entry {
            const char* name;
            WNDPROC proc;
            UINT style;
            int extra;
            int background;
        };
        const Entry entries[] = {
            {WC_BUTTON, ButtonProc, CS_DBLCLKS | CS_PARENTDC, kStateBytes, 0},
            {WC_STATIC, StaticProc, CS_DBLCLKS | CS_PARENTDC, kStateBytes, 0},
            {WC_EDIT, EditProc, CS_DBLCLKS, kStateBytes, 0},
            {WC_LISTBOX, ListBoxProc, CS_DBLCLKS, kStateBytes, 0},
            {kComboListClass, ListBoxProc, CS_DBLCLKS | CS_SAVEBITS, kStateBytes, 0},
            {WC_COMBOBOX, ComboBoxProc, CS_DBLCLKS | CS_PARENTDC, kStateBytes, 0},
            {PROGRESS_CLASS, ProgressProc, 0, kStateBytes, 0},
            {WC_HEADER, HeaderProc, CS_DBLCLKS, kStateBytes, 0},
            {WC_LISTVIEW, ListViewProc, CS_DBLCLKS, kStateBytes, 0},
            {WC_TABCONTROL, TabProc, CS_DBLCLKS | CS_PARENTDC, kStateBytes, 0},
            {WC_TREEVIEW, TreeViewProc, CS_DBLCLKS, kStateBytes, 0},
            {TOOLTIPS_CLASS, ToolTipProc, CS_SAVEBITS, kStateBytes, 0},
            {TRACKBAR_CLASS, TrackbarProc, CS_DBLCLKS, kStateBytes, 0},
            {UPDOWN_CLASS, UpDownProc, CS_DBLCLKS, kStateBytes, 0},
            {WC_IPADDRESS, IpAddressProc, CS_DBLCLKS, kStateBytes, 0},
            {DATETIMEPICK_CLASS, DateTimeProc, CS_DBLCLKS, kStateBytes, 0},
            {STATUSCLASSNAME, StatusBarProc, CS_DBLCLKS, kStateBytes, 0},
            {WC_COMBOBOXEX, ComboBoxExProc, CS_DBLCLKS, kStateBytes, 0},
            {TOOLBARCLASSNAME, ToolbarProc, CS_DBLCLKS, kStateBytes, 0},
            {RICHEDIT_CLASS, RichEditProc, CS_DBLCLKS, kStateBytes, 0},
            {RICHEDIT_CLASS10A, RichEditProc, CS_DBLCLKS, kStateBytes, 0},
            {WC_SCROLLBAR, ScrollBarProc, CS_DBLCLKS | CS_PARENTDC, kStateBytes, 0},
            {WC_DIALOG, DefDlgProc, CS_DBLCLKS | CS_SAVEBITS, DLGWINDOWEXTRA, COLOR_3DFACE + 1},
        };
        for (const Entry& e : entries) {
            WNDCLASS wc{};
            // CS_GLOBALCLASS lets windows be created from these classes whichever module instance
            // they name.
            wc.style = e.style | CS_GLOBALCLASS;
            wc.lpfnWndProc = e.proc;
            wc.cbWndExtra = e.extra;
            wc.lpszClassName = e.name;
            // A class background may be a system colour index plus one in place of a brush, as in
            // the dialog row; 0 gives a null brush, which leaves erasing to the window procedure.
            wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(e.background));
            RegisterClass(&wc);
        }
    });
}

} // namespace gui

void InitCommonControls() {
    gui::RegisterStandardClasses();
}

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init) {
    // dwICC is not looked at: a valid call registers the whole table, whichever classes it asks
    // for.
    if (init == nullptr || init->dwSize != sizeof(INITCOMMONCONTROLSEX)) {
        return FALSE;
    }
    gui::RegisterStandardClasses();
    return TRUE;
}
