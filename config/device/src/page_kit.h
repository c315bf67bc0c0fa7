// What the device folder's list pages share: their layout on a resize and their control colours.
#pragma once

#include "db/database.h"
#include "engine/app_object.h"
#include "engine/config_owner.h"
#include "ui/listctrlex.h"
#include "ui/schedtable.h"
#include "ui/skinscroll.h"
#include "ui/statuswnds.h"

#include <initializer_list>
#include <utility>

// The title spans the page less a 10-pixel margin; the list keeps its top left corner and reaches to
// 10 pixels from the right and bottom edges (the list's skinned scroll frame, which stands in its
// place, moves, and the list fills it).
void StretchListPage(CWnd* page, CPanelTitle& title, CWnd& list, int cx, int cy);
// Static texts and the page itself drawn transparently on the page's brush (the title draws itself);
// null for the default colours.
HBRUSH ListPageColor(CDC* dc, CWnd* wnd, UINT ctlColor, const CWnd& title, CBrush& brush);
// Sets up a list page's title (its two string-table texts) and its list: alternating row colours, a
// narrow first column for the picture, then the given columns (string-table heading, width), grid
// lines and full-row selection, and the list wrapped in the program's skinned scroll bars, whose
// frame it returns (null when it cannot be made).
struct ListPageParts {
    UINT titleId, titleText, subtitleText, listId;
};
CSkinScrollWnd* SetUpListPage(CWnd* page, CPanelTitle& title, CListCtrlEx& list, const ListPageParts& parts,
                              std::initializer_list<std::pair<UINT, int>> columns);
// What a notification of a page's list asks for: 1 the buttons follow the selection (a click or a
// changed item), 2 the Modify command (a double click), 0 nothing.
int ListNotice(LPARAM lParam, UINT listId);

// Stores one record of a camera through the configuration owner (its table, then the slot's copy),
// then the device through the engine's selector when the camera is logged in. false when a step
// failed.
template <class Record>
bool StoreCameraRecord(LONG slot, ConfigStatus (CConfigOwner::*set)(int, const Record&), const Record& value,
                       LONG selector) {
    if ((ConfigOwner().*set)(slot, value) != ConfigStatus::Ok)
        return false;
    Record pushed = value;
    return ConfigOwner().Device(slot).LoginHandle < 0 ||
           theApp.m_sys.SysSetChanConfig({slot, 0, selector, &pushed, sizeof pushed});
}

// A click on a day of a schedule editor's week grid: on the day's label the whole day in the type
// being drawn; either way the day becomes the one the day copy list `fromId` starts from.
void WeekGridDayClicked(CWnd* dialog, CScheduleTableCtrl& grid, int kind, int day, LONG paintType,
                        int fromId);
// The day copy that the lists `fromId` and `toId` ask for, on the grid.
void CopyWeekGridDay(CWnd* dialog, CScheduleTableCtrl& grid, int fromId, int toId);
