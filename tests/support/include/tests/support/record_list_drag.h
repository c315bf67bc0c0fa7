// A drag of the mouse along the first row of a record list, from time a to time b: how the smart
// search's and the playback page's tests choose a span.
#pragma once

#include "playback/widgets/recordlist.h"

#include <ctime>

inline void DragRecordList(CRecordListWnd& list, time_t a, time_t b) {
    int xa = 0, xb = 0;
    list.TimeToX(PbTime(a), &xa);
    list.TimeToX(PbTime(b), &xb);
    const int y = kRecordListRowHeight / 2;
    list.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(xa, y));
    list.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(xb, y));
    list.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(xb, y));
}
