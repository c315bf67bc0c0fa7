// The TV-wall dialog.
#include "tvwall/ui/dlg_tvwall.h"

#include "engine/app_object.h"
#include "liveview/widgets/camera_drag.h"
#include "tvwall/tv_output.h"
#include "ui/toolkit.h"
#include "sdk/vantsdk/vantsdk.h"

#include <cstdio>
#include <cstring>

namespace {

// The brush, the tree's background and OnPaint all use this colour, so the surfaces meet without a
// visible edge.
const COLORREF kBack = RGB(0xC0, 0xC0, 0xC0);
// The index is the split mode, in the same order as kGrids in layout_wnd.cpp, and also the row in
// the combo: "5+1" is mode 3, one large cell and five small ones. Reordering the strings would
// make the combo choose another split than the one it shows.
const char* const kSplitCodes[7] = {"1*1", "2*2", "3*3", "5+1", "4*4", "7+1", "12+1"};

// The system's own message box for the engine's routing messages, by string id.
void ShowRoutingMessage(UINT id) {
    // The engine hands over a string id and no window, so the box is shown without an owner.
    TVWallShowMessage(nullptr, TVWallLoadStr(id));
}

// Takes the device number from bits 8 to 15 of a tree item's data. With 0x0502 in the low bytes
// the device is 5, and ItemChannel gives channel 2.
LONG ItemDevice(DWORD value) {
    return LONG((value >> 8) & 0xFF);
}
LONG ItemChannel(DWORD value) {
    return LONG(value & 0xFF);
}
// Bits 16 to 23. This dialog sets the flag to 1 on the network cameras' node and to 0 on the other
// nodes, which is how OnCameraAdded finds the parent for a new camera.
LONG ItemFlag(DWORD value) {
    return LONG((value >> 16) & 0xFF);
}

} // namespace

// ---- tree ----

BEGIN_MESSAGE_MAP(CWallTree, CTreeCtrlEx)
ON_NOTIFY_REFLECT(TVN_BEGINDRAG, OnBeginDragItem)
END_MESSAGE_MAP()

void CWallTree::OnBeginDragItem(NMHDR* nm, LRESULT* result) {
    *result = 0;
    // For a begin-drag notification the dragged item is in itemNew. Root and card nodes fail the
    // kind test below and start no drag.
    const DWORD value = DWORD(GetItemData(reinterpret_cast<NMTREEVIEW*>(nm)->itemNew.hItem));
    if (ItemKind(value) == TVWALL_ITEM_CAMERA)
        DragCameraItem(value);
}

// ---- dialog ----

BEGIN_MESSAGE_MAP(CDlgTVWall, CDialog)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_VSCROLL()
ON_WM_CTLCOLOR()
ON_WM_PAINT()
ON_BN_CLICKED(IDC_TVWALL_SAVE, OnSaveLayoutButton)
ON_CBN_SELCHANGE(IDC_TVWALL_SPLIT, OnSelchangeSplitMode)
ON_CBN_SELCHANGE(IDC_TVWALL_STANDARD, OnSelchangeVideoStandard)
ON_MESSAGE(WM_TVWALL_CELLROUTED, OnCellRouted)
ON_MESSAGE(WM_TVWALL_MONITORSELECT, OnMonitorSelected)
ON_MESSAGE(WM_TVWALL_CELLDELETED, OnCellDeleted)
ON_MESSAGE(WM_TVWALL_RELOAD, OnReloadLayout)
ON_MESSAGE(WM_TVWALL_CAMERA_ADDED, OnCameraAdded)
ON_MESSAGE(WM_TVWALL_CAMERA_DELETED, OnCameraDeleted)
ON_MESSAGE(WM_TVWALL_CAMERA_MODIFIED, OnCameraModified)
END_MESSAGE_MAP()

CDlgTVWall::CDlgTVWall(CWnd* parent) : CDialog(IDD_TVWALL, parent) {
    // OnCtlColor returns this brush for one control after another, so it is made once and must
    // live as long as the dialog.
    m_brBack.CreateSolidBrush(kBack);
    // Nonzero means that the output's split may be changed. BuildMonitors overwrites the entries
    // of the monitors it creates; the others keep this value.
    for (LONG& allowed : m_bSplitAllowed)
        allowed = 0x01010101;
}

DWORD CDlgTVWall::MakeItemData(int channel, int device, int flag, int kind) {
    // The leading :: picks the free function. Without it the member would call itself without end.
    return ::MakeItemData(channel, device, flag, kind);
}

// Leaves the card's name in m_strCardModel for the caller to read. The string ids run without a
// gap while the models skip 17, so models above 17 move down one more: 16 gives offset 14, 18
// gives 15 and 25 gives 22.
void CDlgTVWall::SetCardModelName(DWORD model) {
    if (model >= 2 && model <= 25 && model != 17)
        m_strCardModel = TVWallLoadStr(IDS_TVWALL_CARD_MODEL_FIRST + (model < 17 ? model - 2 : model - 3));
    else
        m_strCardModel = TVWallLoadStr(IDS_TVWALL_UNKNOWN_CARD);
}

// An index outside the device table gives an empty string, so callers may pass a cell's -1.
CString CDlgTVWall::CameraName(LONG device) {
    if (device < 0 || device >= TVWALL_MAX_CAMERAS)
        return CString();
    const NvrDevRecord dev = ConfigOwner().Device(device);
    // The length is bounded by the field, because a name that fills it completely has no
    // terminating zero.
    return CString(dev.Camera.CameraName,
                   static_cast<int>(strnlen(dev.Camera.CameraName, sizeof dev.Camera.CameraName)));
}

// The first pass, made by CDialog::OnInitDialog, attaches the controls to the members, so the
// tree, the button and the combos have no window before it. Later passes move just the output name
// between the edit and m_strOutputName.
void CDlgTVWall::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_TVWALL_TREE, m_tree);
    DDX_Control(dx, IDC_TVWALL_SAVE, m_btnSaveLayout);
    DDX_Control(dx, IDC_TVWALL_SPLIT, m_comboSplit);
    DDX_Control(dx, IDC_TVWALL_STANDARD, m_comboStandard);
    DDX_Text(dx, IDC_TVWALL_OUTPUT_NAME, m_strOutputName);
}

int CDlgTVWall::OnCreate(LPCREATESTRUCT cs) {
    if (CDialog::OnCreate(cs) == -1)
        return -1;
    // The rectangle is a placeholder; LayoutControls puts the bar beside the monitor area.
    if (m_scrollBar.Create(WS_CHILD | WS_VISIBLE | SBS_VERT, CRect(0, 0, 20, 50), this, IDC_TVWALL_SCROLL))
        m_scrollBar.SetSkinBitmap(::LoadBitmap(AfxGetResourceHandle(), MAKEINTRESOURCE(IDB_SCROLL_SKIN)));
    return 0;
}

// Builds the dialog in a fixed order: controls, camera tree, monitor area, monitors from the
// stored layout, outputs, combos. Each of the later steps uses what the earlier ones have set up,
// above all m_nDisplayCount and m_layout.
BOOL CDlgTVWall::OnInitDialog() {
    CDialog::OnInitDialog();
    // A second chance for the bar when it has no window yet. It must have its bitmap before
    // SkinWndScrol below asks for it.
    if (!m_scrollBar.m_hWnd &&
        m_scrollBar.Create(WS_CHILD | WS_VISIBLE | SBS_VERT, CRect(0, 0, 20, 50), this, IDC_TVWALL_SCROLL))
        m_scrollBar.SetSkinBitmap(::LoadBitmap(AfxGetResourceHandle(), MAKEINTRESOURCE(IDB_SCROLL_SKIN)));
    // The engine's routing messages become the program's message boxes.
    TVWallSetMessageHandler(ShowRoutingMessage);

    m_btnSaveLayout.SetTransparentBk();
    m_btnSaveLayout.SetDrawBorder(FALSE);
    m_btnSaveLayout.SetBitmapIds(IDB_TVWALL_SAVE_HOVER, RGB(255, 255, 255), IDB_TVWALL_SAVE,
                                 RGB(255, 255, 255));
    m_btnSaveLayout.SetImageAlign(1);
    m_btnSaveLayout.SetStateColor(5, RGB(0, 0, 0xFF));
    m_btnSaveLayout.FitToImage();
    // The tree gets the same scroll bar picture as the monitor area. Skinning can give the tree a
    // new parent window, which LayoutControls allows for.
    SkinWndScrol(&m_tree, m_scrollBar.GetSkinBitmap());

    m_images.Create(16, 16, ILC_COLOR16 | ILC_MASK, 2, 1);
    for (UINT id : {IDB_TVWALL_TREE_CARD, IDB_TVWALL_TREE_CAMERA}) {
        CBitmap bitmap;
        if (bitmap.LoadBitmap(id))
            m_images.Add(&bitmap, RGB(0, 255, 0)); // the pictures' transparent colour
    }
    m_tree.SetImageList(&m_images, TVSIL_NORMAL);

    HTREEITEM root = m_tree.InsertItem(TVWallLoadStr(IDS_TVWALL_TREE_ROOT), 0, 0, TVI_ROOT, TVI_LAST);
    m_tree.SetItemData(root, MakeItemData(0, 0, 0, TVWALL_ITEM_ROOT));
    // Maps a board index to its tree node. An entry stays null when the board gave no details, and
    // the cameras of that board then go under the root.
    HTREEITEM cards[24] = {};
    const int boards = GetBoardCount();
    for (int i = 0; i < boards && i < 24; ++i) {
        DS_BOARD_DETAIL detail{};
        if (GetBoardDetail(UINT(i), &detail) != 0)
            continue;
        // Sets m_strCardModel, which the next line uses as the node's text.
        SetCardModelName(detail.type);
        cards[i] = m_tree.InsertItem(m_strCardModel, 0, 0, root, TVI_LAST);
        m_tree.SetItemData(cards[i], MakeItemData(0, 0, 0, TVWALL_ITEM_CARD));
    }
    const TVWallCardTables& tables = TVWallCards();
    for (int k = 0; k < TVWALL_MAX_CAMERAS; ++k) {
        const NvrDevRecord slot = ConfigOwner().Device(k);
        if (!slot.IsUsed || !slot.IsLocal)
            continue;
        // The index of the board that the local device belongs to; it may be out of range, so it
        // is checked before it selects a node.
        const LONG card = tables.m_nDeviceCardIndex[k];
        // A device whose card got no node hangs under the root.
        HTREEITEM parent = card >= 0 && card < 24 && cards[card] ? cards[card] : root;
        // The channel has eight bits in the item data, so 255 is the highest that can be stored.
        // All channels of a device carry the device's name.
        for (int c = 0; c < slot.CameraNum && c < 256; ++c) {
            HTREEITEM item = m_tree.InsertItem(CameraName(k), 0, 0, parent, TVI_LAST);
            m_tree.SetItemData(item, MakeItemData(c, k, 0, TVWALL_ITEM_CAMERA));
        }
    }
    HTREEITEM network = m_tree.InsertItem(TVWallLoadStr(IDS_TVWALL_IP_CAMERAS), 0, 0, root, TVI_LAST);
    // The flag 1 marks this node as the parent of network cameras. Without it OnCameraAdded would
    // find no place for a new one.
    m_tree.SetItemData(network, MakeItemData(0, 0, 1, TVWALL_ITEM_CARD));
    // The second pass takes the used devices that the first one left out, those that are not
    // local.
    for (int k = 0; k < TVWALL_MAX_CAMERAS; ++k) {
        const NvrDevRecord slot = ConfigOwner().Device(k);
        if (!slot.IsUsed || slot.IsLocal)
            continue;
        for (int c = 0; c < slot.CameraNum && c < 256; ++c) {
            HTREEITEM item = m_tree.InsertItem(CameraName(k), 0, 0, network, TVI_LAST);
            m_tree.SetItemData(item, MakeItemData(c, k, 0, TVWALL_ITEM_CAMERA));
        }
    }
    m_tree.Expand(root, TVE_EXPAND);
    m_tree.Expand(network, TVE_EXPAND);
    m_tree.SetBkColor(kBack);

    CRect client;
    GetClientRect(&client);
    // The left edge leaves the tree its 200 pixels and a gap of 5. The top of 50 lasts, because
    // LayoutControls changes the other three edges and keeps this one.
    CRect area(205, 50, client.right, 800);
    m_screen.Create(area, this);
    m_screen.m_alignCtrl.ShowWindow(SW_HIDE);
    // The height of 810 gives the area its bottom at 800 again, so the monitors are built in an
    // area of the full height. The real client size is applied at the end.
    LayoutControls(client.Width(), 810);
    const int displays = GetDisplayChannelCount();
    // Keeps the count within 0 to TVWALL_MAX_OUTPUTS, since it is used to index the layout's
    // arrays. A negative answer counts as no outputs.
    m_nDisplayCount = displays > TVWALL_MAX_OUTPUTS ? TVWALL_MAX_OUTPUTS : displays < 0 ? 0 : displays;
    BuildMonitors();
    // Follows BuildMonitors, which has by then fitted the layout to the outputs and stored it.
    ApplyLayout();
    InitCombos();
    // From here on OnSize may lay out the controls.
    m_bInited = 1;
    GetClientRect(&client);
    LayoutControls(client.Width(), client.Height());
    return TRUE;
}

// Puts the layout on the outputs and then reports from m_tvOut, so the line shows the state after
// the call. One output in 2*2 with cameras 3 and 7 in its corners reads "TV wall: 1 outputs; out1
// split 1: 3 - - 7".
void CDlgTVWall::ApplyLayout() {
    m_tvOut.TVWallApplyLayout();
    // What the outputs show now, on the console for whoever watches the program.
    CString line;
    line.Format("TV wall: %d outputs", int(m_tvOut.nOutputCount));
    for (int i = 0; i < m_tvOut.nOutputCount; ++i) {
        CString output;
        output.Format("; out%d split %d:", i + 1, int(m_tvOut.nSplitMode[i]));
        const int cells = GetCellCount(m_tvOut.nSplitMode[i]);
        for (int j = 0; j < cells; ++j) {
            CString cell;
            if (m_tvOut.nCamera[i][j] >= 0)
                cell.Format(" %d", int(m_tvOut.nCamera[i][j]));
            else
                cell = " -";
            output += cell;
        }
        line += output;
    }
    std::fprintf(stderr, "Tavo-2000: %s\n", line.GetString());
}

// Fills both combos and shows the first output's values. The rows are added in the order of their
// values, because the handlers use the selected row itself as split mode or video standard; a
// sorted combo would break this.
void CDlgTVWall::InitCombos() {
    m_comboSplit.ResetContent();
    m_comboStandard.ResetContent();
    for (int mode = 0; mode < 7; ++mode) {
        CString text;
        text.Format("%s%s", kSplitCodes[mode], LPCSTR(TVWallLoadStr(IDS_TVWALL_SPLIT_SUFFIX)));
        m_comboSplit.SetItemData(m_comboSplit.AddString(text), DWORD_PTR(mode));
    }
    m_comboStandard.SetItemData(m_comboStandard.AddString(TVWallLoadStr(IDS_TVWALL_PAL)), 0);
    m_comboStandard.SetItemData(m_comboStandard.AddString(TVWallLoadStr(IDS_TVWALL_NTSC)), 1);
    // Without outputs there is no first monitor to select, so both combos are disabled and the
    // rest is skipped.
    if (m_nDisplayCount == 0) {
        m_comboSplit.EnableWindow(FALSE);
        m_comboStandard.EnableWindow(FALSE);
        return;
    }
    m_strOutputName = TVWallLoadStr(IDS_TVWALL_TV_OUT) + "1";
    // Writes m_strOutputName to the edit.
    UpdateData(FALSE);
    const LONG split = m_layout.nSplitMode[0];
    // A stored mode outside 0 to 6 is shown as row 0, the undivided picture.
    m_comboSplit.SetCurSel(split >= 0 && split <= 6 ? split : 0);
    m_comboStandard.SetCurSel(m_layout.nVideoStandard[0] ? 1 : 0);
    // The selection is dropped first and then set to the first monitor, the one whose values the
    // combos now show.
    m_screen.SelectMonitor(nullptr);
    m_screen.SelectMonitor(m_screen.m_monitors[0]);
}

// Gives the start positions, relative to the monitor area, for even counts from 2 to 16. In these
// cases there is one rectangle for each output, listed row by row: with six outputs the fourth
// starts the second row at 30, 430. Any other count gives an empty list, and BuildMonitors then
// moves nothing.
std::vector<CRect> CDlgTVWall::DefaultPlaces(int outputs) {
    std::vector<CRect> out;
    // Turns a corner and a size into the corner pair that CRect takes.
    auto add = [&](int x, int y, int w, int h) { out.emplace_back(x, y, x + w, y + h); };
    switch (outputs) {
    case 2:
        add(82, 228, 342, 342), add(476, 228, 342, 342);
        break;
    case 4:
        for (POINT p : {POINT{82, 38}, POINT{462, 38}, POINT{82, 384}, POINT{462, 384}})
            add(p.x, p.y, 342, 342);
        break;
    case 6:
        for (int y : {80, 430})
            for (int x : {30, 300, 570})
                add(x, y, 256, 256);
        break;
    case 8:
        for (int y : {90, 405})
            for (int x : {10, 220, 430, 640})
                add(x, y, 200, 200);
        break;
    case 10:
        // The top of the third column holds two low monitors instead of a square one: the first
        // ends at 139, the second runs from 145 to 265, close to the 269 of its neighbours.
        add(40, 19, 250, 250), add(310, 19, 250, 250), add(583, 19, 250, 120), add(583, 145, 250, 120);
        for (int y : {275, 531})
            for (int x : {40, 310, 583})
                add(x, y, 250, 250);
        break;
    case 12:
        for (int y : {25, 208, 391, 574})
            for (int x : {45, 355, 665})
                add(x, y, 170, 170);
        break;
    case 14:
        // Two blocks of one large monitor and six small ones. The second repeats the first 335
        // pixels lower, so a change to one belongs in the other too.
        add(30, 55, 255, 255);
        for (POINT p : {POINT{290, 50}, POINT{465, 50}, POINT{640, 50}, POINT{290, 185}, POINT{465, 185},
                        POINT{640, 185}})
            add(p.x, p.y, 170, 130);
        add(30, 390, 255, 255);
        for (POINT p : {POINT{290, 385}, POINT{465, 385}, POINT{640, 385}, POINT{290, 520}, POINT{465, 520},
                        POINT{640, 520}})
            add(p.x, p.y, 170, 130);
        break;
    case 16:
        // The gap between the second and third column is 40 pixels against 5 between the others,
        // which parts the wall into a left and a right half.
        for (int y : {40, 215, 390, 565})
            for (int x : {40, 225, 445, 630})
                add(x, y, 180, 170);
        break;
    default:
        break;
    }
    return out;
}

// Creates one monitor window for each output and fills it from m_layout: split, standard, cameras
// and names. Positions come from the stored layout when it has outputs, otherwise from
// DefaultPlaces. At the end the result is stored, so the file matches the windows.
void CDlgTVWall::BuildMonitors() {
    TVWallReadConfig(&m_layout);
    // A stored layout of another size starts afresh (the old file is kept as a backup); a card that
    // reports no outputs leaves the file alone.
    TVWallFitOutputCount(&m_layout, m_nDisplayCount);
    // Returns before SaveLayout, which would otherwise store a layout with no monitors.
    if (m_nDisplayCount == 0)
        return;
    const CString tvOut = TVWallLoadStr(IDS_TVWALL_TV_OUT);
    for (int k = 0; k < m_nDisplayCount; ++k) {
        CString name;
        name.Format("%d", k);
        m_screen.AddMonitor(name);
        CMonitor* monitor = m_screen.m_monitors[k];
        if (!monitor)
            continue;
        const LONG split = m_layout.nSplitMode[k];
        // The Apply calls below take no arguments: the values and the monitor they concern have to
        // be in m_screen before each call.
        m_screen.m_nSplitMode = split >= 0 && split <= 6 ? split : 0;
        m_screen.m_nDisplayChannel = k + 1;
        m_screen.m_pFocus = monitor;
        m_screen.ApplyOutputToCurrent();
        // The focus is put on this monitor again, so that the split goes to it too.
        m_screen.m_pFocus = monitor;
        m_screen.ApplySplitToCurrent();
        m_screen.m_nVideoStandard = m_layout.nVideoStandard[k];
        monitor->m_nVideoStandard = m_layout.nVideoStandard[k];
        // Display channels count from 1 and array indexes from 0. OnSelChange and
        // OnMonitorSelected subtract the 1 again.
        monitor->m_nDisplayChannel = k + 1;
        // Copies the cells beyond the split as well; SaveLayout at the end empties those.
        for (int l = 0; l < TVWALL_MAX_CELLS; ++l) {
            const LONG camera = m_layout.nCamera[k][l];
            monitor->m_nCamera[l] = camera;
            if (camera >= 0 && camera < TVWALL_MAX_CAMERAS)
                monitor->SetCellText(l, CameraName(camera));
        }
    }
    // A count of zero means that there is no stored layout to take positions from.
    if (m_layout.nOutputCount != 0) {
        for (int m = 0; m < m_screen.m_nMonitorCount; ++m) {
            CMonitor* monitor = m_screen.m_monitors[m];
            const RECT& r = m_layout.rcMonitor[m];
            monitor->MoveWindow(r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
            // Kept in step with the window's place here, below and in SaveLayout.
            monitor->m_rcStored = r;
            // Zero in the stored flag means that the split of this output is fixed.
            m_bSplitAllowed[m] = m_layout.nOutputFlag[m];
            if (!m_bSplitAllowed[m])
                m_comboSplit.EnableWindow(FALSE);
        }
    } else {
        const std::vector<CRect> places = DefaultPlaces(m_screen.m_nMonitorCount);
        // Runs over the places and not the monitors, because the list is empty for a count without
        // a default arrangement.
        for (size_t m = 0; m < places.size(); ++m) {
            m_screen.m_monitors[m]->MoveWindow(&places[m], TRUE);
            m_screen.m_monitors[m]->m_rcStored = places[m];
        }
        const TVWallCardTables& tables = TVWallCards();
        for (int m = 0; m < m_screen.m_nMonitorCount; ++m) {
            // With no stored flag to go by, the model of the card behind the output decides
            // whether its split can change.
            const BOOL fixed = IsFixedOutputModel(tables.m_nOutputCardModel[m]);
            m_bSplitAllowed[m] = fixed ? 0 : 1;
            m_comboSplit.EnableWindow(!fixed);
        }
    }
    SaveLayout();
}

// Collects the layout from the monitor windows, not from m_layout, which stays as it was; several
// message handlers therefore begin by reading the configuration again. Returns the result of the
// write, and the callers that act for the user report a failure.
BOOL CDlgTVWall::SaveLayout() {
    TVWALL_LAYOUT layout;
    layout.nOutputCount = m_screen.m_nMonitorCount;
    // Rectangles relative to the area's client corner, where they are put back when read.
    CPoint origin(0, 0);
    // GetWindowRect answers in screen coordinates, so the area's corner is needed in them too.
    // With the corner at 305, 150, a monitor at 387, 188 is stored at 82, 38.
    m_screen.ClientToScreen(&origin);
    for (int i = 0; i < m_screen.m_nMonitorCount; ++i) {
        CMonitor* monitor = m_screen.m_monitors[i];
        layout.nOutputIndex[i] = monitor->m_nIndex;
        layout.nDisplayChannel[i] = monitor->m_nDisplayChannel;
        layout.nVideoStandard[i] = monitor->m_nVideoStandard;
        layout.nSplitMode[i] = monitor->GetSplitMode();
        CRect r;
        monitor->GetWindowRect(&r);
        r.OffsetRect(-origin.x, -origin.y);
        layout.rcMonitor[i] = r;
        monitor->m_rcStored = r;
        const int cells = GetCellCount(monitor->GetSplitMode());
        // Going from sixteen cells to four drops the cameras of cells 4 to 15 for good: the
        // window's cells are emptied here, and their entries in the new layout are not filled.
        for (int j = 0; j < TVWALL_MAX_CELLS; ++j) {
            if (j < cells) {
                layout.nCamera[i][j] = monitor->m_nCamera[j];
            } else {
                monitor->m_nCamera[j] = -1;
                monitor->SetCellText(j, CString());
            }
        }
        layout.nOutputFlag[i] = m_bSplitAllowed[i];
    }
    return TVWallWriteConfig(layout);
}

void CDlgTVWall::AddLog() {
    SysLogRecord record;
    record.MajorLogType = TVWALL_LOG_MAJOR;
    record.SubLogType = TVWALL_LOG_MINOR;
    // Copies one byte less than the field holds, so its last byte keeps the value that the record
    // started with.
    std::memcpy(record.Operator, theApp.m_CurUserName, sizeof record.Operator - 1);
    theApp.m_sys.m_SysLogQueue.AddLog(record);
}

// The log entry is written after the attempt, whether or not the layout could be stored.
void CDlgTVWall::OnSaveLayoutButton() {
    if (!SaveLayout())
        TVWallShowMessage(this, TVWallLoadStr(IDS_TVWALL_SAVE_FAILED));
    AddLog();
}

// Has the focused monitor handle a mouse click, as if the user had picked it again. The message is
// sent and not posted, so its handling is over before the caller goes on. HTNOWHERE names no
// caption or border that could be dragged.
void CDlgTVWall::ReselectFocus() {
    if (m_screen.m_pFocus)
        m_screen.m_pFocus->SendMessage(WM_NCLBUTTONDOWN, HTNOWHERE, 0);
}

// Serves both combos: takes their rows as the new values for the focused monitor, then stores the
// layout and brings the outputs up to date. A split change also selects the monitor again.
void CDlgTVWall::OnSelChange(bool split) {
    if (!UpdateData(TRUE))
        return;
    const int splitSel = m_comboSplit.GetCurSel(), standardSel = m_comboStandard.GetCurSel();
    // GetCurSel gives -1 when no row is selected, which counts as row 0.
    m_screen.m_nSplitMode = splitSel < 0 ? 0 : splitSel;
    m_screen.m_nVideoStandard = standardSel < 0 ? 0 : standardSel;
    m_screen.ApplySplitToCurrent();
    CMonitor* focus = m_screen.m_pFocus;
    // Without a focused monitor there is no output to change, so nothing is stored or logged.
    if (!focus)
        return;
    if (split)
        ReselectFocus();
    focus->m_nVideoStandard = m_screen.m_nVideoStandard;
    const int output = focus->m_nDisplayChannel - 1;
    bool cameras = false;
    // The check protects the index: a monitor without a display channel would give -1 here.
    if (output >= 0 && output < TVWALL_MAX_OUTPUTS)
        for (LONG camera : m_layout.nCamera[output])
            cameras = cameras || camera != -1;
    BOOL saved;
    // With a camera on the output the whole layout is stored and then applied again. An output
    // without cameras needs just its regions set, which leaves the other outputs alone.
    if (cameras) {
        saved = SaveLayout();
        ApplyLayout();
    } else {
        m_tvOut.TVWallSetRegions(m_screen.m_nVideoStandard, m_screen.m_nSplitMode, output + 1);
        saved = SaveLayout();
    }
    if (!saved)
        TVWallShowMessage(this, TVWallLoadStr(IDS_TVWALL_SAVE_FAILED));
    AddLog();
}

// Brings the windows back to the stored layout and then shows the chosen output in the name field
// and the combos. display counts from 1; split is the mode to show.
LRESULT CDlgTVWall::OnMonitorSelected(WPARAM split, LPARAM display) {
    TVWallReadConfig(&m_layout);
    // ApplySplitToCurrent works on the focused monitor, so the stored split is applied to that one
    // alone.
    for (int i = 0; i < m_layout.nOutputCount && i < m_screen.m_nMonitorCount; ++i) {
        CMonitor* monitor = m_screen.m_monitors[i];
        if (monitor == m_screen.m_pFocus) {
            m_screen.m_nSplitMode = m_layout.nSplitMode[i];
            m_screen.ApplySplitToCurrent();
        }
    }
    for (int i = 0; i < m_layout.nOutputCount && i < m_screen.m_nMonitorCount; ++i) {
        CMonitor* monitor = m_screen.m_monitors[i];
        const int cells = GetCellCount(m_layout.nSplitMode[i]);
        for (int j = 0; j < cells; ++j) {
            monitor->m_nCamera[j] = m_layout.nCamera[i][j];
            if (m_layout.nCamera[i][j] != -1)
                monitor->SetCellText(j, CameraName(m_layout.nCamera[i][j]));
        }
    }
    const int n = int(display);
    // The cells have been refreshed by now; a number outside the monitors just leaves the name and
    // the combos as they are.
    if (n < 1 || n > m_screen.m_nMonitorCount)
        return 0;
    const int standard = m_screen.m_monitors[n - 1]->m_nVideoStandard;
    // The one combo serves all outputs, so it has to be enabled or disabled again for each
    // selected output.
    m_comboSplit.EnableWindow(!IsFixedOutputModel(TVWallCards().m_nOutputCardModel[n - 1]));
    m_strOutputName.Format("%s%d", LPCSTR(TVWallLoadStr(IDS_TVWALL_TV_OUT)), n);
    UpdateData(FALSE);
    m_comboSplit.SetCurSel(int(split) >= 0 && int(split) <= 6 ? int(split) : 0);
    m_comboStandard.SetCurSel(standard ? 1 : 0);
    if (m_layout.nOutputCount > 0) {
        m_screen.SelectMonitor(nullptr);
        // Set again after the selection was dropped, so that the focus and the selected monitor
        // are the same one.
        m_screen.m_pFocus = m_screen.m_monitors[n - 1];
        m_screen.SelectMonitor(m_screen.m_pFocus);
    }
    return 0;
}

// Takes newly placed cameras into the stored layout. The stored layout is the base, and cells with
// a valid camera overwrite it; an empty cell changes nothing, as removal is the work of
// OnCellDeleted.
LRESULT CDlgTVWall::OnCellRouted(WPARAM, LPARAM) {
    TVWallReadConfig(&m_layout);
    TVWALL_LAYOUT layout = m_layout;
    const TVWallCardTables& tables = TVWallCards();
    for (int i = 0; i < layout.nOutputCount && i < m_screen.m_nMonitorCount; ++i) {
        CMonitor* monitor = m_screen.m_monitors[i];
        const int cells = GetCellCount(layout.nSplitMode[i]);
        for (int j = 0; j < cells; ++j) {
            const LONG camera = monitor->m_nCamera[j];
            if (camera < 0 || camera >= TVWALL_MAX_CAMERAS)
                continue;
            layout.nCamera[i][j] = camera;
            // An entry of 0 or more for the camera in m_nCameraTVOutput fixes the output's split,
            // a negative one leaves it free.
            m_bSplitAllowed[i] = tables.m_nCameraTVOutput[camera] >= 0 ? 0 : 1;
        }
        layout.nOutputFlag[i] = m_bSplitAllowed[i];
    }
    // The layout is stored before the monitor is selected again, because OnMonitorSelected fills
    // the cells from the stored layout and would bring back the old cameras.
    if (!TVWallWriteConfig(layout))
        TVWallShowMessage(this, TVWallLoadStr(IDS_TVWALL_SAVE_FAILED));
    ReselectFocus();
    ApplyLayout();
    return 0;
}

// The counterpart of OnCellRouted. The message's parameters are not used: a cell counts as deleted
// when its text is empty, so the text must be cleared before this message arrives.
LRESULT CDlgTVWall::OnCellDeleted(WPARAM, LPARAM) {
    TVWallReadConfig(&m_layout);
    TVWALL_LAYOUT layout = m_layout;
    const TVWallCardTables& tables = TVWallCards();
    for (int i = 0; i < layout.nOutputCount && i < m_screen.m_nMonitorCount; ++i) {
        CMonitor* monitor = m_screen.m_monitors[i];
        const int cells = GetCellCount(layout.nSplitMode[i]);
        for (int j = 0; j < cells; ++j) {
            if (!monitor->GetCellText(j).IsEmpty())
                continue;
            monitor->m_nCamera[j] = -1;
            layout.nCamera[i][j] = -1;
            // With a cell free again, the split goes back to what the card model allows.
            m_bSplitAllowed[i] = layout.nOutputFlag[i] =
                IsFixedOutputModel(tables.m_nOutputCardModel[i]) ? 0 : 1;
        }
    }
    if (!TVWallWriteConfig(layout))
        TVWallShowMessage(this, TVWallLoadStr(IDS_TVWALL_SAVE_FAILED));
    ReselectFocus();
    ApplyLayout();
    return 1;
}

// Number and text are cleared together, because SaveLayout goes by the number and OnCellDeleted by
// the text.
void CDlgTVWall::ClearCell(CMonitor* monitor, int cell) {
    monitor->m_nCamera[cell] = -1;
    monitor->SetCellText(cell, CString());
}

// Reads the layout again, empties the monitors' cells within each stored split and applies the
// outputs. The file is not written here.
LRESULT CDlgTVWall::OnReloadLayout(WPARAM, LPARAM) {
    TVWallReadConfig(&m_layout);
    for (int i = 0; i < m_layout.nOutputCount && i < m_screen.m_nMonitorCount; ++i) {
        const int cells = GetCellCount(m_layout.nSplitMode[i]);
        for (int j = 0; j < cells; ++j)
            ClearCell(m_screen.m_monitors[i], j);
    }
    ApplyLayout();
    return 1;
}

// Adds the camera under the network node, at its end. Returns -1 for a device or channel that is
// out of range, 0 otherwise.
LRESULT CDlgTVWall::OnCameraAdded(WPARAM device, LPARAM channel) {
    const LONG d = LONG(device), c = LONG(channel);
    if (d < 0 || c < 0 || d >= TVWALL_MAX_CAMERAS)
        return -1;
    HTREEITEM root = m_tree.GetRootItem();
    for (HTREEITEM child = m_tree.GetChildItem(root); child; child = m_tree.GetNextSiblingItem(child)) {
        // Cards, and cameras that hang directly under the root, carry flag 0 and are passed over.
        if (ItemFlag(DWORD(m_tree.GetItemData(child))) != 1)
            continue;
        HTREEITEM item = m_tree.InsertItem(CameraName(d), 0, 0, child, TVI_LAST);
        m_tree.SetItemData(item, MakeItemData(c, d, 0, TVWALL_ITEM_CAMERA));
        break;
    }
    m_tree.Expand(root, TVE_EXPAND);
    return 0;
}

// Removes the camera's tree node, then takes the device out of the monitors' cells and the stored
// layout, and applies the result to the outputs.
LRESULT CDlgTVWall::OnCameraDeleted(WPARAM device, LPARAM channel) {
    const LONG d = LONG(device), c = LONG(channel);
    if (d < 0 || c < 0)
        return -1;
    HTREEITEM root = m_tree.GetRootItem();
    bool removed = false;
    for (HTREEITEM child = m_tree.GetChildItem(root); child && !removed;
         child = m_tree.GetNextSiblingItem(child))
        for (HTREEITEM item = m_tree.GetChildItem(child); item; item = m_tree.GetNextSiblingItem(item)) {
            const DWORD value = DWORD(m_tree.GetItemData(item));
            if (ItemDevice(value) == d && ItemChannel(value) == c) {
                m_tree.DeleteItem(item);
                removed = true;
                // The loop must stop here: the item is gone, and asking for its next sibling would
                // use a dead handle.
                break;
            }
        }
    ReselectFocus();
    TVWallReadConfig(&m_layout);
    TVWALL_LAYOUT layout = m_layout;
    for (int i = 0; i < layout.nOutputCount && i < m_screen.m_nMonitorCount; ++i) {
        CMonitor* monitor = m_screen.m_monitors[i];
        const int cells = GetCellCount(layout.nSplitMode[i]);
        for (int j = 0; j < cells; ++j) {
            // A cell holds the device number without a channel, so every visible cell with this
            // device is emptied.
            if (monitor->m_nCamera[j] != d)
                continue;
            ClearCell(monitor, j);
            layout.nCamera[i][j] = -1;
            layout.nOutputFlag[i] = m_bSplitAllowed[i] = 1;
        }
    }
    if (!TVWallWriteConfig(layout))
        TVWallShowMessage(this, TVWallLoadStr(IDS_TVWALL_SAVE_FAILED));
    ApplyLayout();
    return 0;
}

// Finds the device's node for channel 0 under the cards and the network node and gives it the name
// now in the configuration.
LRESULT CDlgTVWall::OnCameraModified(WPARAM device, LPARAM) {
    const LONG d = LONG(device);
    if (d < 0)
        return 0;
    HTREEITEM root = m_tree.GetRootItem();
    bool found = false;
    for (HTREEITEM child = m_tree.GetChildItem(root); child && !found;
         child = m_tree.GetNextSiblingItem(child))
        for (HTREEITEM item = m_tree.GetChildItem(child); item; item = m_tree.GetNextSiblingItem(item)) {
            const DWORD value = DWORD(m_tree.GetItemData(item));
            if (ItemDevice(value) == d && ItemChannel(value) == 0) {
                m_tree.SetItemText(item, CameraName(d));
                found = true;
                break;
            }
        }
    ReselectFocus();
    return 1;
}

void CDlgTVWall::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    // Size messages also arrive while the dialog is being created, before its controls are ready
    // to be placed.
    if (m_bInited)
        LayoutControls(cx, cy);
}

// Places the tree at the left, the monitor area beside it and the scroll bar at the right edge. cx
// and cy are the size to lay out for, which during start-up is not the real client height.
void CDlgTVWall::LayoutControls(int cx, int cy) {
    // The tree stands in its skinned scroll frame when it got one.
    if (m_tree.m_hWnd) {
        // An unskinned tree has the dialog as its parent and is moved itself. Otherwise its frame
        // is moved, since moving the dialog would be wrong and moving the tree would shift it
        // inside the frame.
        CWnd* holder = m_tree.GetParent();
        (holder && holder != this ? holder : &m_tree)->MoveWindow(0, 0, 200, cy - 10);
    }
    if (!m_screen.m_hWnd)
        return;
    CRect area;
    m_screen.GetWindowRect(&area);
    // MoveWindow takes coordinates of the dialog's client area, while GetWindowRect gave screen
    // coordinates.
    ScreenToClient(&area);
    area.left = 205;
    area.right = cx - 30;
    area.bottom = cy - 10;
    m_screen.MoveWindow(&area);
    if (m_scrollBar.m_hWnd) {
        CRect client;
        GetClientRect(&client);
        // With a width of 1000 the area ends at 970, and the bar starts at 969 and is 31 wide, so
        // it reaches the right edge exactly.
        m_scrollBar.MoveWindow(area.right - 1, area.top, cx - area.right + 1,
                               client.Height() - 10 - area.top);
    }
    UpdateScrollBar();
}

// Sets the range from the screen's height and the page from the visible part, and returns the bar
// to the top. On a screen 1080 high the range ends at 800; a client height of 700 with the area at
// 50 gives a page of 632.
void CDlgTVWall::UpdateScrollBar() {
    if (!m_scrollBar.m_hWnd || !m_screen.m_hWnd)
        return;
    CRect client, area;
    GetClientRect(&client);
    m_screen.GetWindowRect(&area);
    ScreenToClient(&area);
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMin = 0;
    info.nMax = GetSystemMetrics(SM_CYSCREEN) - 280;
    // The lower limit of 0 matters because a negative value would become a huge page when
    // converted to UINT.
    info.nPage = UINT(std::max<LONG>(client.Height() - area.top - 18, 0));
    info.nPos = 0;
    m_scrollBar.SetScrollInfo(&info, TRUE);
    // An area taller than the range needs no scrolling, so the bar is hidden.
    m_scrollBar.ShowWindow(area.Height() > info.nMax ? SW_HIDE : SW_SHOW);
    Invalidate();
}

// Turns the bar's command into a new position and moves the monitor windows by the difference; the
// area itself stays where it is.
void CDlgTVWall::OnVScroll(UINT code, UINT pos, CScrollBar* bar) {
    if (bar != &m_scrollBar && (!bar || bar->m_hWnd != m_scrollBar.m_hWnd)) {
        CDialog::OnVScroll(code, pos, bar);
        return;
    }
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    m_scrollBar.GetScrollInfo(&info);
    CRect screen;
    m_screen.GetClientRect(&screen);
    // Nothing to do when the area is taller than the range or the page does not fit behind the
    // position. Past this point the page is no larger than the range.
    if (info.nMax < screen.Height() || info.nPos + int(info.nPage) > info.nMax)
        return;
    int position = info.nPos;
    switch (code) {
    case SB_LINEUP:
        position -= 28;
        break;
    case SB_LINEDOWN:
        position += 28;
        break;
    case SB_PAGEUP:
        position -= int(info.nPage);
        break;
    case SB_PAGEDOWN:
        position += int(info.nPage);
        break;
    case SB_THUMBTRACK:
        position = int(pos);
        break;
    default:
        return;
    }
    position = std::clamp(position, 0, info.nMax);
    // The last position is the range less one page. With a range of 800 and a page of 632 it is
    // 168, so a step down from 150 moves 18 pixels instead of 28.
    position = std::min(position, info.nMax - int(info.nPage));
    if (position == info.nPos)
        return;
    // The contents of the area (the monitors) move by the difference.
    for (int i = 0; i < m_screen.m_nMonitorCount; ++i) {
        CRect r = m_screen.AreaRect(m_screen.m_monitors[i]);
        // Contents move against the bar: from 150 to 168 the offset is -18, upwards.
        r.OffsetRect(0, info.nPos - position);
        m_screen.m_monitors[i]->SetWindowPos(nullptr, r.left, r.top, 0, 0,
                                             SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    UpdateWindow();
    m_scrollBar.SetScrollPos(position, TRUE);
}

// Edit controls keep their normal colours. The others get transparent text over the dialog's grey;
// the brush stays the property of m_brBack.
HBRUSH CDlgTVWall::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
    if (ctlColor == CTLCOLOR_EDIT)
        return CDialog::OnCtlColor(dc, wnd, ctlColor);
    dc->SetBkMode(TRANSPARENT);
    return HBRUSH(m_brBack.GetSafeHandle());
}

void CDlgTVWall::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(&client, kBack);
}

// Sees messages for the dialog and its child controls before they are dispatched; returning TRUE
// swallows them.
BOOL CDlgTVWall::PreTranslateMessage(MSG* msg) {
    // Enter and Escape never close the dialog; an open combo list still takes them to close itself.
    const bool listOpen = (m_comboSplit.m_hWnd && m_comboSplit.GetDroppedState()) ||
                          (m_comboStandard.m_hWnd && m_comboStandard.GetDroppedState());
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE) && !listOpen)
        return TRUE;
    // Alt+F4 arrives as a system key and would otherwise close the dialog.
    if (msg->message == WM_SYSKEYDOWN && msg->wParam == VK_F4)
        return TRUE;
    // While the system is locked, mouse buttons and keys are swallowed; painting, timers and mouse
    // moves still pass.
    if (UiApp().m_bSysLock) {
        switch (msg->message) {
        case WM_NCLBUTTONDOWN:
        case WM_NCLBUTTONDBLCLK:
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
        case WM_RBUTTONDBLCLK:
            return TRUE;
        default:
            break;
        }
    }
    return CDialog::PreTranslateMessage(msg);
}
