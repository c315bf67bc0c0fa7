// Resource ids, window messages and application tables of the TV-wall windows: the TV-wall dialog,
// its screen area, the monitor windows and their cells.
#pragma once

#include "platform/mfc/mfc.h"
#include "tvwall/tvwall_layout.h"

enum : UINT {
    IDD_TVWALL = 702,
    IDC_TVWALL_TREE = 1487,
    IDC_TVWALL_MONITOR_LABEL = 1488,
    IDC_TVWALL_OUTPUT_NAME = 1451,
    IDC_TVWALL_SPLIT_LABEL = 1489,
    IDC_TVWALL_SPLIT = 1450,
    IDC_TVWALL_STANDARD_LABEL = 1490,
    IDC_TVWALL_STANDARD = 1449,
    IDC_TVWALL_SAVE = 1491,
    IDC_TVWALL_CELL_DELETE = 1541,
    IDC_TVWALL_SCROLL = 30005,
    IDC_TVWALL_SCREEN = 8000,
    IDC_TVWALL_LAYOUT = 8000,
    IDC_TVWALL_ALIGN = 8001,
    IDC_TVWALL_CELL_FIRST = 5000,

    IDB_TVWALL_SAVE = 494,
    IDB_TVWALL_SAVE_HOVER = 495,
    IDB_TVWALL_TREE_CARD = 514,
    IDB_TVWALL_TREE_CAMERA = 515,
    IDB_TVWALL_CELL_DELETE_HOVER = 743,
    IDB_TVWALL_CELL_DELETE = 744,

    IDS_TVWALL_SPLIT_SUFFIX = 1227,
    IDS_TVWALL_LOG_OPERATION = 2870,
    IDS_TVWALL_TREE_ROOT = 4025,
    IDS_TVWALL_TV_OUT = 6001,
    IDS_TVWALL_PAL = 6002,
    IDS_TVWALL_NTSC = 6003,
    IDS_TVWALL_IP_CAMERAS = 6005,
    IDS_TVWALL_UNKNOWN_CARD = 6006,
    IDS_TVWALL_BOUND_TO = 6007,
    IDS_TVWALL_SHOW_ON = 6008,
    IDS_TVWALL_NOT_HERE = 6009,
    IDS_TVWALL_DELETE_CELL = 6201,
    IDS_TVWALL_SAVE_FAILED = 6012,
    IDS_TVWALL_CARD_MODEL_FIRST = 6020, // the card model names, model codes 2..25 without 17

    // Window messages of the TV wall.
    WM_TVWALL_CELLDROP = 0x591,      // cell -> monitor (sent): cell, dropped item value
    WM_TVWALL_CELLROUTED = 0x594,    // monitor -> dialog (posted): display << 8 | device, cell << 8 | split
    WM_TVWALL_MONITORSELECT = 0x595, // monitor -> dialog (posted): split mode, display channel
    WM_TVWALL_CELLDELETE = 0x662,    // cell -> monitor (sent): cell, 0
    WM_TVWALL_CELLDELETED = 0x663,   // monitor -> dialog (posted)
    WM_TVWALL_RELOAD = 0x66d,
    WM_TVWALL_CELLCLICK = 0x7E8,      // cell -> layout (posted): cell, screen point
    WM_TVWALL_CAMERA_DELETED = 0x47b, // main frame -> dialog: device slot, channel
    WM_TVWALL_CAMERA_ADDED = 0x47d,
    WM_TVWALL_CAMERA_MODIFIED = 0x4c8,

    TVWALL_LOG_MAJOR = 3,
    TVWALL_LOG_MINOR = 581,
};

// Tree item values: channel, device slot, flag and kind, one byte each (as the camera trees).
enum : LONG { TVWALL_ITEM_ROOT = 12, TVWALL_ITEM_CARD = 14, TVWALL_ITEM_CAMERA = 16 };

// What the card side tells the wall about its outputs and cameras. All -1 at start; with those
// values no split mode is fixed and no camera is bound to an output.
struct TVWallCardTables {
    LONG m_nOutputCardModel[TVWALL_MAX_OUTPUTS];
    LONG m_nCameraTVOutput[TVWALL_MAX_CAMERAS];
    LONG m_nDeviceCardIndex[TVWALL_MAX_CAMERAS];
    TVWallCardTables() { Reset(); }
    void Reset();
};
TVWallCardTables& TVWallCards();

// Card models whose outputs have a fixed split and show only the cameras bound to them.
BOOL IsFixedOutputModel(LONG model);

// The text of a string of the program (language library first).
CString TVWallLoadStr(UINT id);

// Shows a message of the TV wall (information icon, right-aligned text). Tests and the gallery
// install their own; the default is a message box owned by `owner`.
typedef void (*TVWallUiMessageBox)(CWnd* owner, const CString& text);
TVWallUiMessageBox TVWallSetUiMessageBox(TVWallUiMessageBox box);
void TVWallShowMessage(CWnd* owner, const CString& text);
