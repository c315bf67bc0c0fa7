/*
 * Gives list pages and weekly schedule pages their shared behaviour: setting up and resizing the
 * skinned list, colouring the background, sorting list notices, and editing days in the grid. The
 * schedule helpers read the whole week from the control, change it with the day rules and write it
 * back.
 */
#include "page_kit.h"

#include "config/device/device_rules.h"
#include "config/system/cfg_center.h"
#include "config/system/dialog_kit.h"

#include <algorithm>

void StretchListPage(CWnd* page, CPanelTitle& title, CWnd& list, int cx, int cy) {
    StretchPageTitle(page, title, cx - 10);
    CWnd& place = SkinScrollPlaceOf(list);
    CRect r;
    place.GetWindowRect(&r);
    page->ScreenToClient(&r);
    // Left and top stay fixed while right and bottom keep a margin of 10, but the list never gets
    // smaller than 40 each way. With left 10, a width of 300 gives right 290, and a width of 30
    // gives 50.
    r.right = std::max(r.left + 40, static_cast<LONG>(cx - 10));
    r.bottom = std::max(r.top + 40, static_cast<LONG>(cy - 10));
    place.MoveWindow(&r);
}

HBRUSH ListPageColor(CDC* dc, CWnd* wnd, UINT ctlColor, const CWnd& title, CBrush& brush) {
    if (wnd == &title || (ctlColor != CTLCOLOR_STATIC && ctlColor != CTLCOLOR_DLG))
        return nullptr;
    dc->SetBkMode(TRANSPARENT);
    // The brush still belongs to the caller's CBrush, which must outlive the painting.
    return static_cast<HBRUSH>(brush.GetSafeHandle());
}

// Returns 1 for a click or item change, 2 for a double click and 0 for anything else, including a
// null header or another control.
int ListNotice(LPARAM lParam, UINT listId) {
    const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
    if (!header || header->idFrom != listId)
        return 0;
    if (header->code == NM_CLICK || header->code == LVN_ITEMCHANGED)
        return 1;
    return header->code == NM_DBLCLK ? 2 : 0;
}

CSkinScrollWnd* SetUpListPage(CWnd* page, CPanelTitle& title, CListCtrlEx& list, const ListPageParts& parts,
                              std::initializer_list<std::pair<UINT, int>> columns) {
    title.SubclassDlgItem(static_cast<int>(parts.titleId), page);
    title.SetTitle(SystemText(parts.titleText), SystemText(parts.subtitleText));
    list.SubclassDlgItem(static_cast<int>(parts.listId), page);
    list.SetItemBkColors(RGB(0xD2, 0xD2, 0xD2), RGB(0xF0, 0xF0, 0xF0));
    // Column 0 is a narrow one without heading, so the caller's columns start at 1.
    list.InsertColumn(0, "", LVCFMT_CENTER, 20);
    int column = 1;
    for (const auto& [heading, width] : columns)
        list.InsertColumn(column++, SystemText(heading), LVCFMT_CENTER, width);
    list.SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT | LVS_EX_FLATSB);
    return SkinWndScrol(&list, ScrollSkinBitmap());
}

void WeekGridDayClicked(CWnd* dialog, CScheduleTableCtrl& grid, int kind, int day, LONG paintType,
                        int fromId) {
    if (day < 0 || day > 6)
        return;
    // Kind 0 repaints the whole day; any other kind just selects the day in the source box.
    if (kind == 0) {
        SCHEDULE_SEGMENT week[7][8];
        grid.GetSchedule(&week[0][0]);
        FillWholeDay(week, day, paintType);
        grid.SetSchedule(&week[0][0]);
    }
    dialog->SendDlgItemMessage(fromId, CB_SETCURSEL, static_cast<WPARAM>(day), 0);
}

void CopyWeekGridDay(CWnd* dialog, CScheduleTableCtrl& grid, int fromId, int toId) {
    const int from = static_cast<int>(dialog->SendDlgItemMessage(fromId, CB_GETCURSEL, 0, 0));
    // The target box follows CopyGridDay: entry 0 means all other days. With no selection either
    // box returns -1, which CopyGridDay refuses, so the week is written back unchanged.
    const int to = static_cast<int>(dialog->SendDlgItemMessage(toId, CB_GETCURSEL, 0, 0));
    SCHEDULE_SEGMENT week[7][8];
    grid.GetSchedule(&week[0][0]);
    CopyGridDay(week, from, to);
    grid.ClearAll();
    grid.SetSchedule(&week[0][0]);
}
