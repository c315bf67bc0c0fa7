/*
 * Builds the playback page's mode panel: eight buttons, a text board above them and the side
 * panels they open. OnButton checks whether a mode may start, stops the page's playback where
 * needed, closes the other panels, records the mode in m_nMode and ends in Layout, which arranges
 * the buttons around the open panel. The side panels are children of the page, so this window has
 * to place, show, hide and destroy them itself. Work that belongs elsewhere goes through the
 * LogHost callbacks. Separately, AlarmTextTick puts the text of the alarm at the playing second on
 * the board.
 */
#include "playback/alarmlog/log_play.h"

#include "engine/app_object.h"

#include "playback/widgets/host.h"
#include "playback/widgets/playwnd_extras.h"
#include "platform/mfc/filedialog.h"

#include <cstring>
#include <iterator>

namespace {

constexpr int kMinWidth = 220, kMaxWidth = 400;
constexpr int kBoardHeight = 258;
constexpr COLORREF kKey = RGB(255, 0, 255);

// The colour needs its own flag because 0 is also a valid colour, black.
struct ButtonSpec {
    UINT id;
    UINT text;
    UINT tip; // 0: none
    COLORREF colour;
    bool colourSet;
    bool enabled;
};
// The order matters: OnCreate gives the entries before index 4, apart from the time search, the
// square faces and the rest the row faces. The three squares start disabled until
// EnableSearchButtons turns them on.
constexpr ButtonSpec kButtons[8] = {
    {IDC_MODE_TIME, 5047, 5048, 0x222124, true, true},  {IDC_MODE_BACKUP, 5053, 0, 0x7D7978, true, false},
    {IDC_MODE_INTELLI, 5054, 0, 0x7D7978, true, false}, {IDC_MODE_DIVIDE, 5055, 0, 0x7D7978, true, false},
    {IDC_MODE_CLIP_PLAYER, 5049, 0, 0, false, true},    {IDC_MODE_POS, 5050, 0, 0, false, true},
    {IDC_MODE_ALARM_LOG, 5051, 0, 0, false, true},      {IDC_MODE_PICTURES, 5052, 0, 0, false, true},
};

void Trace(LPCSTR text) {
    OutputDebugStringA(text);
}

// Starts the program directly, never through a shell: the path (and the argument) is one argument
// whatever it holds.
BOOL StartDirect(LPCSTR path, LPCSTR argument = nullptr) {
    std::string line = "\"";
    line += path;
    line += "\"";
    if (argument != nullptr) {
        line += " \"";
        line += argument;
        line += "\"";
    }
    STARTUPINFO start{};
    start.cb = sizeof start;
    PROCESS_INFORMATION info{};
    // CreateProcess takes a command line it may write to, hence the string's own buffer. The path
    // is also passed as the program name, so it is not searched for within the line.
    if (!CreateProcess(path, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start, &info))
        return FALSE;
    // Closing the handles does not end the started program; nothing here waits for it.
    CloseHandle(info.hProcess);
    if (info.hThread && info.hThread != info.hProcess)
        CloseHandle(info.hThread);
    return TRUE;
}

} // namespace

BEGIN_MESSAGE_MAP(CPlayback_TypeCtrlWnd, CWnd_Ap_RedrawBound)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_MOVE()
ON_WM_SHOWWINDOW()
ON_WM_DESTROY()
ON_WM_SIZING()
ON_WM_NCHITTEST()
END_MESSAGE_MAP()

CPlayback_TypeCtrlWnd::CPlayback_TypeCtrlWnd() = default;

// The side panels made by the host's callbacks are owned here and deleted with the panel; the
// alarm-log panel is a member and goes by itself.
CPlayback_TypeCtrlWnd::~CPlayback_TypeCtrlWnd() {
    delete m_pIntelli;
    delete m_pDivide;
    delete m_pPos;
}

BOOL CPlayback_TypeCtrlWnd::Create(CWnd* page, const RECT& rect, UINT id) {
    return CWnd::Create(nullptr, "PlaybackTypeCtrlWnd", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, rect, page,
                        id);
}

// Returns null if the window cannot be created, after deleting the object made for it.
CWnd* CreatePlaybackModePanel(CWnd* page, const RECT& rect, UINT id) {
    auto* panel = new CPlayback_TypeCtrlWnd;
    if (!panel->Create(page, rect, id)) {
        delete panel;
        return nullptr;
    }
    return panel;
}

int CPlayback_TypeCtrlWnd::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd_Ap_RedrawBound::OnCreate(cs) == -1)
        return -1;
    m_font.CreateFont(15, 6, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
    // The mode panels and the time search lie over this panel as its siblings: its drawing leaves
    // them alone.
    ModifyStyle(0, WS_CLIPSIBLINGS);
    // The page, not this window, is the parent of the side panels. A callback that is not set
    // leaves its pointer null, so later code tests both the pointer and the window handle.
    CWnd* page = GetParent();
    const LogPlayHost& host = LogHost();
    if (host.createIntelliPanel)
        m_pIntelli = host.createIntelliPanel(page);
    if (host.createDividePanel)
        m_pDivide = host.createDividePanel(page);
    if (host.createPosPanel)
        m_pPos = host.createPosPanel(page);
    // A failure here does not stop the mode panel from opening; the alarm-log button then has no
    // window to show and does nothing.
    if (!m_logPlay.Create(page))
        Trace("QV-TRACE CPlayback_TypeCtrlWnd::OnCreate CDlgLogPlay Failed");
    for (CWnd* panel : {m_pIntelli, m_pDivide, m_pPos, static_cast<CWnd*>(&m_logPlay)})
        if (panel && panel->m_hWnd) {
            panel->SetFont(&m_font);
            panel->ShowWindow(SW_HIDE);
        }
    // Layout returns early until the board exists, so size messages that arrive before this point
    // move nothing.
    m_pBoard = std::make_unique<CDLgPBScreen>();
    m_pBoard->Create(this);
    m_pBoard->ShowWindow(SW_SHOW);
    m_back.CreateSolidBrush(0xBBB9B9);
    m_band.CreateSolidBrush(0x201F1E);
    for (int i = 0; i < 8; ++i) {
        const ButtonSpec& b = kButtons[i];
        CButtonST& button = m_buttons[i];
        // The rectangle is only a placeholder; the Layout call at the end gives each button its
        // place.
        button.Create(PbLoadStr(b.text), WS_CHILD | WS_VISIBLE | BS_OWNERDRAW | BS_MULTILINE,
                      CRect(10, 70, 100, 100), this, b.id);
        button.SetFont(&m_font);
        button.SetImageAlign(b.id == IDC_MODE_TIME ? 2 : 1, FALSE);
        button.SetDrawBorder(FALSE, FALSE);
        // Faces: the wide time search, the three squares and the rows, lit and normal.
        const int face = b.id == IDC_MODE_TIME ? 1090 : i < 4 ? 1092 : 1094;
        button.SetBitmapIds(face + 1, kKey, face, kKey);
        if (b.colourSet)
            for (int state : {1, 3, 5})
                button.SetStateColor(state, b.colour, FALSE);
        if (b.tip)
            button.SetTipText(PbLoadStr(b.tip));
        button.EnableWindow(b.enabled);
    }
    Layout();
    return 0;
}

// An id that is not in the table gives the first button, so the reference is valid for any id.
CButtonST& CPlayback_TypeCtrlWnd::Button(UINT id) {
    for (int i = 0; i < 8; ++i)
        if (kButtons[i].id == id)
            return m_buttons[i];
    return m_buttons[0];
}

void CPlayback_TypeCtrlWnd::EnableSearchButtons(BOOL enable) {
    for (UINT id : {IDC_MODE_BACKUP, IDC_MODE_INTELLI, IDC_MODE_DIVIDE})
        Button(id).EnableWindow(enable);
}

// Destroying this window would not take the side panels along, since they are children of the
// page. Their windows are destroyed here and the objects later, in the destructor.
void CPlayback_TypeCtrlWnd::OnDestroy() {
    m_back.DeleteObject();
    m_band.DeleteObject();
    for (CWnd* panel : {m_pIntelli, m_pDivide, m_pPos, static_cast<CWnd*>(&m_logPlay)})
        if (panel && panel->m_hWnd)
            panel->DestroyWindow();
    CWnd_Ap_RedrawBound::OnDestroy();
}

// Swallows Enter, Escape and Alt+F4 before the base class sees them.
BOOL CPlayback_TypeCtrlWnd::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE))
        return TRUE;
    if (msg->message == WM_SYSKEYDOWN && msg->wParam == VK_F4)
        return TRUE;
    return CWnd_Ap_RedrawBound::PreTranslateMessage(msg);
}

BOOL CPlayback_TypeCtrlWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    // The test relies on the ids of all mode buttons lying between these two; a button outside the
    // range would go to the base class and not reach OnButton.
    if (HIWORD(wParam) == BN_CLICKED && id >= IDC_MODE_INTELLI && id <= IDC_MODE_DIVIDE) {
        OnButton(id);
        return TRUE;
    }
    return CWnd_Ap_RedrawBound::OnCommand(wParam, lParam);
}

// ---- layout ----

void CPlayback_TypeCtrlWnd::PlacePanel(CWnd* panel, CRect r) {
    if (!panel || !panel->m_hWnd)
        return;
    // The panels are the page's children, over the mode panel: `r` is in the mode panel's client.
    ClientToScreen(&r);
    if (CWnd* parent = panel->GetParent())
        parent->ScreenToClient(&r);
    // The panel goes on top of its siblings, this window among them, without taking the focus.
    panel->SetWindowPos(&CWnd::wndTop, r.left, r.top, r.Width(), r.Height(), SWP_NOACTIVATE);
}

void CPlayback_TypeCtrlWnd::Layout() {
    if (!m_pBoard || !m_pBoard->m_hWnd)
        return;
    CRect c;
    GetClientRect(&c);
    const int L = c.left, w = c.Width();
    // The rows of mode buttons, top to bottom: the time search, the backup, smart and divide
    // squares, then one row a button.
    struct Row {
        UINT id;
        int height;
    };
    const Row rows[] = {{IDC_MODE_TIME, 75}, {IDC_MODE_BACKUP, 60},    {IDC_MODE_CLIP_PLAYER, 55},
                        {IDC_MODE_POS, 55},  {IDC_MODE_ALARM_LOG, 55}, {IDC_MODE_PICTURES, 55}};
    // The backup id stands for the row of three squares, which keep fixed widths: 71 + 70 + 71 =
    // 212, within the smallest panel width of 220. The other rows stretch with the panel.
    const auto place = [&](size_t row, int y) {
        if (rows[row].id == IDC_MODE_BACKUP) {
            Button(IDC_MODE_BACKUP).MoveWindow(L + 1, y, 71, 60);
            Button(IDC_MODE_INTELLI).MoveWindow(L + 72, y, 70, 60);
            Button(IDC_MODE_DIVIDE).MoveWindow(L + 142, y, 71, 60);
        } else {
            Button(rows[row].id).MoveWindow(L + 1, y, w - 2, rows[row].height);
        }
    };
    // An open panel (divide, POS, alarm log) lies below the row of its button, the rows above it at
    // the top and those after it at the bottom, so every mode stays at hand; otherwise the rows
    // follow the time search's board.
    CWnd* open =
        m_nMode == ModeDivide || m_nMode == ModePos || m_nMode == ModeAlarmLog ? CurrentPanel() : nullptr;
    // A mode whose panel has been hidden in the meantime is laid out as if no panel were open.
    if (open && (!open->m_hWnd || !open->IsWindowVisible()))
        open = nullptr;
    // The divide button sits in the backup row, so its panel opens below that row.
    const UINT openRow = m_nMode == ModeDivide ? IDC_MODE_BACKUP
                         : m_nMode == ModePos  ? IDC_MODE_POS
                                               : IDC_MODE_ALARM_LOG;
    // Without an open panel the rows start below the board: the time search at 258, the squares at
    // 333, and the last row ends at 613.
    int y = open ? 0 : kBoardHeight;
    size_t row = 0;
    for (; row < std::size(rows); ++row) {
        place(row, y);
        y += rows[row].height;
        if (open && rows[row].id == openRow) {
            ++row;
            break;
        }
    }
    int bottom = c.bottom;
    // The remaining rows are stacked up from the bottom, and the open panel gets what is left.
    // With the alarm log open and a height of 700, the rows above it take 300, the pictures row
    // goes to 645, and the panel fills 300 to 645. The counter names the row before it, so it does
    // not have to pass below zero.
    for (size_t last = std::size(rows); open && last > row; --last) {
        bottom -= rows[last - 1].height;
        place(last - 1, bottom);
    }
    if (open)
        PlacePanel(open, CRect(L, y, L + w, bottom));
    m_pBoard->MoveWindow(L, 0, w - 2, kBoardHeight);
    m_pBoard->ShowWindow(open ? SW_HIDE : SW_SHOW);
    // Moved buttons and the panel are drawn again at their new places.
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    if (open)
        open->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void CPlayback_TypeCtrlWnd::OnSize(UINT type, int cx, int cy) {
    CWnd_Ap_RedrawBound::OnSize(type, cx, cy);
    Layout();
}

// The side panels do not move with this window, as they are not its children, so a move needs a
// new layout too.
void CPlayback_TypeCtrlWnd::OnMove(int x, int y) {
    CWnd_Ap_RedrawBound::OnMove(x, y);
    Layout();
}

// Puts the width within 220 to 400 and returns true only strictly between them: 300 stays and
// gives true, 450 becomes 400 and gives false, and 220 itself gives false.
bool CPlayback_TypeCtrlWnd::ClampWidth(int* width) {
    if (*width <= kMinWidth) {
        *width = kMinWidth;
        return false;
    }
    if (*width >= kMaxWidth) {
        *width = kMaxWidth;
        return false;
    }
    return true;
}

void CPlayback_TypeCtrlWnd::OnSizing(UINT side, LPRECT rect) {
    // A drag of another border is undone by handing back the window's present rectangle.
    if (side != WMSZ_RIGHT) {
        CRect now;
        GetWindowRect(&now);
        *rect = now;
        return;
    }
    int width = rect->right - rect->left;
    const bool tell = ClampWidth(&width);
    rect->right = rect->left + width;
    // The window takes its new width before the page gets WM_SIZE, so the page can lay out around
    // the real size. At a limit the dragged rectangle is corrected but the page is not told.
    if (tell)
        if (CWnd* page = GetParent()) {
            CRect r;
            GetWindowRect(&r);
            page->ScreenToClient(&r);
            MoveWindow(r.left, r.top, width, r.Height());
            page->SendMessage(WM_SIZE, SIZE_RESTORED, 0); // the page lays out the view and the time bar
        }
}

LRESULT CPlayback_TypeCtrlWnd::OnNcHitTest(CPoint point) {
    // Only the right border resizes the panel.
    CRect r;
    GetWindowRect(&r);
    // The right edge of the rectangle is exclusive: with it at 300, x from 297 to 299 is the
    // border.
    return point.x >= r.right - 3 ? HTRIGHT : HTCLIENT;
}

void CPlayback_TypeCtrlWnd::OnDraw(CDC* dc) {
    CRect c;
    GetClientRect(&c);
    dc->FillRect(&c, &m_back);
    CRect backup;
    Button(IDC_MODE_BACKUP).GetWindowRect(&backup);
    ScreenToClient(&backup);
    // The dark band reaches down to the end of the squares' row wherever Layout has put it: 393
    // with the board shown, 135 with a panel open.
    CRect band(c.left + 1, 0, c.right - 1, backup.bottom);
    dc->FillRect(&band, &m_band);
}

// ---- commands ----

bool CPlayback_TypeCtrlWnd::SearchValid() {
    // Without a callback the search counts as invalid, so the modes that need one are refused.
    return LogHost().searchValid && LogHost().searchValid();
}

// Empties only the shown text; the loaded alarm records stay, so a later tick can fill the board
// again.
void CPlayback_TypeCtrlWnd::ClearBoard() {
    if (!m_pBoard || !m_pBoard->m_hWnd)
        return;
    m_pBoard->m_strText.Empty();
    m_pBoard->Invalidate(FALSE);
}

// WM_CLOSE lets a visible panel do its own closing work first. The handle is tested again
// afterwards, since that work may destroy the window; a panel that remains is hidden in any case.
void CPlayback_TypeCtrlWnd::ClosePanel(CWnd* panel) {
    if (panel && panel->m_hWnd && panel->IsWindowVisible())
        panel->SendMessage(WM_CLOSE, 0, 0);
    if (panel && panel->m_hWnd)
        panel->ShowWindow(SW_HIDE);
}

// Hides without WM_CLOSE, for callers that must not set off the panel's closing work.
void CPlayback_TypeCtrlWnd::HidePanel(CWnd* panel) {
    if (panel && panel->m_hWnd && panel->IsWindowVisible())
        panel->ShowWindow(SW_HIDE);
}

void CPlayback_TypeCtrlWnd::CloseSidePanels() {
    // The intelligent settings and the alarm-log panel leave their mode in the page as they close.
    ClosePanel(m_pIntelli);
    ClosePanel(&m_logPlay);
    // The segmented and POS panels only hide: their close plays the search (or the transaction)
    // again, which would take the windows from the alarm's playback.
    HidePanel(m_pDivide);
    HidePanel(m_pPos);
    // The mode is cleared before Layout runs, so the rows go back below the board.
    m_nMode = ModeNone;
    if (m_hWnd)
        Layout();
}

// The panels are closed before their contents are emptied; clearing the alarm log also stops a
// fill that is still running.
void CPlayback_TypeCtrlWnd::ForgetResults() {
    CloseSidePanels();
    m_logPlay.ClearResults();
    if (m_pPos && m_pPos->m_hWnd && LogHost().clearPosPanel)
        LogHost().clearPosPanel(m_pPos);
}

// The result can be null, for the time search or no mode, or a panel without a window, so callers
// test both.
CWnd* CPlayback_TypeCtrlWnd::CurrentPanel() {
    switch (m_nMode) {
    case ModeIntelli:
        return m_pIntelli;
    case ModeDivide:
        return m_pDivide;
    case ModePos:
        return m_pPos;
    case ModeAlarmLog:
        return &m_logPlay;
    default:
        return nullptr;
    }
}

// Found once and then kept, with its final backslash, so a file name can be added directly:
// C:\App\x.exe gives C:\App\. If no path is found the string stays empty and the next call tries
// again.
const CString& CPlayback_TypeCtrlWnd::ProgramFolder() {
    if (m_strProgramFolder.IsEmpty()) {
        char path[MAX_PATH] = {};
        GetModuleFileName(nullptr, path, sizeof path);
        if (char* slash = std::strrchr(path, '\\'))
            slash[1] = '\0';
        else
            path[0] = '\0';
        m_strProgramFolder = path;
    }
    return m_strProgramFolder;
}

void CPlayback_TypeCtrlWnd::PlayChosenClip() {
    // CFileDialog expects the filter text to end with two bars.
    const CString filter = PbLoadStr(IDS_PB_CLIP_FILTER) + "||";
    CFileDialog dialog(TRUE, "mp4", nullptr,
                       OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR, filter,
                       GetTopLevelParent());
    // The dialog stores only pointers to the title and the folder, so both strings have to live
    // until DoModal returns.
    const CString title = PbLoadStr(5049);
    const CString folder = LogHost().clipFolder ? LogHost().clipFolder() : CString();
    dialog.m_ofn.lpstrTitle = title;
    if (!folder.IsEmpty())
        dialog.m_ofn.lpstrInitialDir = folder;
    if (dialog.DoModal() != IDOK) {
        Trace("QV-TRACE CPlayback_TypeCtrlWnd no clip chosen");
        return;
    }
    const CString path = dialog.GetPathName();
    // 0 means the clip was accepted; another value is the text number of the message to show. A
    // missing callback counts as a refusal with its own text.
    const UINT refusal = LogHost().playClip ? LogHost().playClip(path) : UINT(IDS_PB_CLIP_NOT_PLAYED);
    if (refusal != 0) {
        Trace("QV-TRACE CPlayback_TypeCtrlWnd the clip could not be played");
        PbMessageBox(this, refusal);
    }
}

// A refused press, or one for a panel that is already visible, leaves the mode as it is. Where a
// panel does open, playback stops first, then the other panels close, then the new one is shown,
// so their closing work cannot disturb it.
void CPlayback_TypeCtrlWnd::OnButton(UINT id) {
    CWnd* page = GetParent();
    CWnd* logPanel = &m_logPlay;
    auto stopPage = [page] {
        if (page)
            page->SendMessage(WM_PB_STOP_PLAYBACK, 0, 0);
    };
    auto open = [this](CWnd* panel) {
        if (LogHost().hideTimeSearch)
            LogHost().hideTimeSearch();
        if (panel && panel->m_hWnd)
            panel->ShowWindow(SW_SHOW);
    };
    switch (id) {
    case IDC_MODE_TIME:
        if (LogHost().showTimeSearch)
            LogHost().showTimeSearch();
        // Here the panels are closed rather than hidden, so each one does its own closing work.
        for (CWnd* panel : {m_pIntelli, m_pDivide, m_pPos, logPanel})
            ClosePanel(panel);
        m_nMode = ModeTime;
        break;
    case IDC_MODE_INTELLI:
        if (!SearchValid()) {
            PbMessageBox(this, 5305);
            break;
        }
        if (LogHost().hideTimeSearch)
            LogHost().hideTimeSearch();
        // The other panels only hide here, and the message is posted, so the page switches to this
        // mode after the present handler has returned.
        for (CWnd* panel : {m_pPos, m_pDivide, logPanel})
            HidePanel(panel);
        if (page)
            page->PostMessage(WM_PB_INTELLI_MODE, 0, 0);
        m_nMode = ModeIntelli;
        break;
    case IDC_MODE_DIVIDE:
        ClearBoard();
        if (!SearchValid()) {
            PbMessageBox(this, 5305);
            break;
        }
        if (!m_pDivide || (m_pDivide->m_hWnd && m_pDivide->IsWindowVisible()))
            break;
        stopPage();
        for (CWnd* panel : {m_pPos, logPanel, m_pIntelli})
            ClosePanel(panel);
        open(m_pDivide);
        m_nMode = ModeDivide;
        break;
    case IDC_MODE_POS: {
        ClearBoard();
        if (!m_pPos || (m_pPos->m_hWnd && m_pPos->IsWindowVisible()))
            break;
        stopPage();
        for (CWnd* panel : {m_pDivide, logPanel, m_pIntelli})
            ClosePanel(panel);
        open(m_pPos);
        const CTime now = CTime::GetCurrentTime();
        const time_t start =
            static_cast<time_t>(CTime(now.GetYear(), now.GetMonth(), now.GetDay(), 0, 0, 0).GetTime());
        // The range covers the whole of today, 00:00:00 to 23:59:59, and is set anew each time the
        // panel is opened.
        if (LogHost().setPosTimeRange)
            LogHost().setPosTimeRange(
                m_pPos, start,
                static_cast<time_t>(
                    CTime(now.GetYear(), now.GetMonth(), now.GetDay(), 23, 59, 59).GetTime()));
        m_nMode = ModePos;
        break;
    }
    case IDC_MODE_ALARM_LOG:
        ClearBoard();
        if (!m_logPlay.m_hWnd || m_logPlay.IsWindowVisible())
            break;
        stopPage();
        for (CWnd* panel : {m_pDivide, m_pPos, m_pIntelli})
            ClosePanel(panel);
        open(logPanel);
        m_nMode = ModeAlarmLog;
        break;
    case IDC_MODE_BACKUP:
        // The search is checked before the right, so without a valid search the user sees that
        // message first. A missing right callback counts as no right. The mode does not change.
        if (!SearchValid())
            PbMessageBox(this, 5305);
        else if (!LogHost().backupRight || !LogHost().backupRight())
            PbMessageBox(this, 5313);
        else if (LogHost().openBackup)
            LogHost().openBackup();
        break;
    case IDC_MODE_CLIP_PLAYER:
        PlayChosenClip();
        break;
    case IDC_MODE_PICTURES: {
        // The picture viewer on the capture folder, beside the program.
        const CString viewer = ProgramFolder() + "Pixolet.exe";
        // The viewer gets the folder as one argument with a dash in front of it.
        const std::string folder = "-" + std::string(ConfigOwner().SystemParam().CappicPath);
        const BOOL started = LogHost().startViewer ? LogHost().startViewer(viewer, folder.c_str())
                                                   : StartDirect(static_cast<LPCSTR>(viewer), folder.c_str());
        if (!started)
            Trace("QV-TRACE CPlayback_TypeCtrlWnd start Pixolet.exe Failed");
        break;
    }
    default:
        break;
    }
    Layout(); // the rows around the panel now open, or back below the board
}

// The side panels and the time search do not disappear with this window, so they are hidden and
// shown along with it. The mode is kept meanwhile, so the same panel comes back.
void CPlayback_TypeCtrlWnd::OnShowWindow(BOOL show, UINT status) {
    CWnd_Ap_RedrawBound::OnShowWindow(show, status);
    if (m_nMode == ModeNone)
        return;
    if (m_nMode == ModeTime) {
        if (show && LogHost().showTimeSearch)
            LogHost().showTimeSearch();
        else if (!show && LogHost().hideTimeSearch)
            LogHost().hideTimeSearch();
        return;
    }
    CWnd* panel = CurrentPanel();
    if (panel && panel->m_hWnd)
        panel->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

// ---- alarm text ----

int CPlayback_TypeCtrlWnd::ReadAlarmLog(const LONG cameras[16], time_t start, time_t end) {
    // A failed read leaves no records, so the ticks that follow find no alarm text; the status
    // goes on to the caller.
    const int status = m_alarmText.Load(cameras, start, end);
    if (status != 1)
        Trace("QV-TRACE CPlayback_TypeCtrlWnd::ReadAlarmLog QueryPBAlarmLog Failed");
    return status;
}

void CPlayback_TypeCtrlWnd::AlarmTextTick(time_t now, bool playing) {
    // Tick is asked first, so it keeps its place in the playback even when there is no board to
    // draw on.
    if (!m_alarmText.Tick(now, playing) || !m_pBoard)
        return;
    m_pBoard->m_strText = m_alarmText.Text();
    if (m_pBoard->m_hWnd)
        m_pBoard->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_NOERASE);
}

// Drops the records as well as the text on the board; ClearBoard alone would let a later tick show
// an alarm again.
void CPlayback_TypeCtrlWnd::ClearAlarmText() {
    m_alarmText.Clear();
    ClearBoard();
}

const CString& CPlayback_TypeCtrlWnd::BoardText() const {
    // The function returns a reference, so the empty text for a missing board has to outlive the
    // call.
    static const CString empty;
    return m_pBoard ? m_pBoard->m_strText : empty;
}
