// What the device folder's list pages share: their layout on a resize and their control colours.
#pragma once

#include "ui/statuswnds.h"

// The title spans the page less a 10-pixel margin; the list keeps its top left corner and reaches to
// 10 pixels from the right and bottom edges.
void StretchListPage(CWnd* page, CPanelTitle& title, CWnd& list, int cx, int cy);
// Static texts and the page itself drawn transparently on the page's brush (the title draws itself);
// null for the default colours.
HBRUSH ListPageColor(CDC* dc, CWnd* wnd, UINT ctlColor, const CWnd& title, CBrush& brush);
// What a notification of a page's list asks for: 1 the buttons follow the selection (a click or a
// changed item), 2 the Modify command (a double click), 0 nothing.
int ListNotice(LPARAM lParam, UINT listId);
