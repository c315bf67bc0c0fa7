// The snapshot result notice: the saved picture's path (or the failure) in the sliding notice at
// the bottom right of the screen. One notice is reused while it is on the screen; a new result
// replaces its text and restarts its three seconds.
#pragma once

#include "ui/notice.h"

enum : UINT {
    IDS_SNAP_TITLE = 3331,
    IDS_SNAP_FAILED = 3332,
    IDS_SNAP_DISK_LOW = 3333,
    IDS_SNAP_SAVED = 3512
};

// The notice text of a result: 0 the path with "saved", 1 failed, 2 the disk-space text, else empty.
CString SnapshotResultText(int result, LPCSTR path);

class CSnapshotPorcess {
public:
    CSnapshotPorcess() = default;
    ~CSnapshotPorcess();
    CSnapshotPorcess(const CSnapshotPorcess&) = delete;
    CSnapshotPorcess& operator=(const CSnapshotPorcess&) = delete;

    // Shows the result of a snapshot; the rectangle's left and bottom edges are the notice's slide
    // position (screen coordinates).
    void ShowSnapshotResultnew(const RECT& rect, LPCSTR title, int result, LPCSTR path);

    CNoticeWnd* m_pMsgWindow = nullptr;
};
