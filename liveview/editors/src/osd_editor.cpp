/*
 * Lets an operator place a camera's name and date/time text over the live picture with the mouse
 * and stores where they end up. RunOsdEditor opens a modal dialog that edits its own copy of the
 * device's camera view settings and puts one item per shown text on a canvas window. The player
 * draws those items through a callback while mouse clicks move them; OnOK reads the positions back
 * and saves and pushes them if anything changed. The item list is shared between threads under
 * m_hMutex, which is not recursive, so helpers called with it held must not lock again.
 */
#include "liveview/editors/osd_editor.h"

#include "engine/app_object.h"
#include "engine/config_owner.h"
#include "liveview/widgets/escfull.h"
#include "liveview/widgets/msgboxex.h"
#include "liveview/panes/live_env.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>

using std::chrono::milliseconds;

namespace {
const char* const kWeekdays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// Scale 1 gives a cell of 32 by 16 pixels, scale 2 one of 16 by 8, so the text keeps its
// proportion to the picture on the half-size canvas.
void MakeItemFont(CFont* font, int scale, int weight) {
    // "宋体" in GBK.
    font->CreateFont(32 / scale, 16 / scale, 0, 0, weight, FALSE, FALSE, FALSE, 0, OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, 32, "\xCB\xCE\xCC\xE5");
}

// The item's corners moved by (dx, dy), the move limited so that both corners stay inside.
void MoveInside(CPositionItem* item, LONG dx, LONG dy) {
    const LONG w = item->m_nRefWidth, h = item->m_nRefHeight;
    // Each clamp shortens the move for one corner. While both corners are inside, every range
    // contains 0, so the second clamp can't undo the first. With w = 704, an item from 600 to 700
    // and dx = 50, the start corner allows 50 but the end corner cuts it to 4.
    dx = std::clamp<LONG>(dx, -item->m_ptStart.x, w - item->m_ptStart.x);
    dx = std::clamp<LONG>(dx, -item->m_ptEnd.x, w - item->m_ptEnd.x);
    dy = std::clamp<LONG>(dy, -item->m_ptStart.y, h - item->m_ptStart.y);
    dy = std::clamp<LONG>(dy, -item->m_ptEnd.y, h - item->m_ptEnd.y);
    item->m_ptStart.Offset(dx, dy);
    item->m_ptEnd.Offset(dx, dy);
}
} // namespace

// Codes 0, 1 and 4 give year, month or day first; 6, 7 and 10 are the same three orders with the
// weekday before the time. Code 7 with month 3, day 5 and wDayOfWeek 2 starts with "03-05-", then
// the year and "Tue". Returns FALSE, with the text emptied, for codes that show nothing.
BOOL FormatOsdDateTime(int code, const SYSTEMTIME& t, CString* text) {
    // The remainder keeps the index inside the seven-entry table whatever the caller put into
    // wDayOfWeek.
    const char* day = kWeekdays[t.wDayOfWeek % 7];
    const int y = t.wYear, mo = t.wMonth, d = t.wDay, h = t.wHour, mi = t.wMinute, s = t.wSecond;
    // The 02 is a minimum width, so a four-digit year is printed in full by the same pattern.
    const char* plain = "%02d-%02d-%02d %02d:%02d:%02d";
    const char* withDay = "%02d-%02d-%02d %s %02d:%02d:%02d";
    switch (code) {
    case 0:
        text->Format(plain, y, mo, d, h, mi, s);
        return TRUE;
    case 1:
        text->Format(plain, mo, d, y, h, mi, s);
        return TRUE;
    case 4:
        text->Format(plain, d, mo, y, h, mi, s);
        return TRUE;
    case 6:
        text->Format(withDay, y, mo, d, day, h, mi, s);
        return TRUE;
    case 7:
        text->Format(withDay, mo, d, y, day, h, mi, s);
        return TRUE;
    case 10:
        text->Format(withDay, d, mo, y, day, h, mi, s);
        return TRUE;
    case 2:
    case 3:
    case 5:
        // These codes show no date/time: nothing of the caller's buffer is drawn either.
        text->Empty();
        return FALSE;
    default:
        // Every code not listed above, negative ones included, shows the time alone.
        text->Format("%02d:%02d:%02d", h, mi, s);
        return TRUE;
    }
}

BOOL FormatOsdDateTime(int code, CString* text) {
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    return FormatOsdDateTime(code, now, text);
}

// ---- items ----

IMPLEMENT_SERIAL(CPositionBig, CUnit, 1)
IMPLEMENT_SERIAL(CPosition, CUnit, 1)

CPositionItem::CPositionItem(int scale, int kind, int refWidth, int refHeight, const CString& text,
                             int dateFormat)
    : m_nKind(kind), m_nRefWidth(refWidth), m_nRefHeight(refHeight), m_nItemHeight(32 / scale) {
    // Any kind other than OSD_ITEM_NAME is handled as a date/time item: it keeps a format code
    // instead of a text.
    m_nScale = scale;
    if (kind == OSD_ITEM_NAME)
        m_strText = text;
    else
        m_nDateFormat = dateFormat;
}

// A date/time item is formatted from the local clock on each call, so the shown time advances
// simply by being redrawn. The result is empty for format codes without a display, and Draw then
// skips the item.
CString CPositionItem::Text() const {
    if (m_nKind == OSD_ITEM_NAME)
        return m_strText;
    CString text;
    if (!FormatOsdDateTime(m_nDateFormat, &text))
        return CString();
    return m_bIndent ? "  " + text : text;
}

void CPositionItem::Draw(CDC* dc) {
    const CString text = Text();
    if (text.IsEmpty())
        return;
    CFont font;
    MakeItemFont(&font, m_nScale, 500);
    CFont* old = dc->SelectObject(&font);
    // The DC comes from the caller with whatever state it had. DrawText needs left/top alignment
    // to place the text by the rectangle.
    dc->SetTextAlign(TA_LEFT | TA_TOP);
    dc->SetTextColor(RGB(0, 0, 0));
    CRect r(m_ptStart, m_ptEnd);
    // DT_NOPREFIX keeps an ampersand in a camera name visible instead of turning it into an
    // underline. The text is clipped to the item's rectangle, so the width given to the item
    // decides how much of it shows.
    dc->DrawText(text, &r, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
    // The old font must go back before the local CFont is destroyed, since a font should not be
    // deleted while selected into a DC.
    dc->SelectObject(old);
}

// ---- canvas ----

BEGIN_MESSAGE_MAP(CPositionCanvas, CDialog)
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_SETCURSOR()
ON_WM_DESTROY()
ON_WM_CTLCOLOR()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CPositionCanvas::CPositionCanvas(UINT templateId, int scale) : CDialog(templateId), m_nScale(scale) {
    MakeItemFont(&m_font, scale, 400);
    m_brBack.CreateSolidBrush(RGB(10, 10, 10));
}

CPositionCanvas::~CPositionCanvas() {
    DeleteAllShapes();
}

// The item records the picture size as it is now and MoveInside later limits moves by it, so
// m_nHeight must be right before the first item is made. Returns null when memory runs out.
CPositionItem* CPositionCanvas::NewItem(int kind, const CString& text, int dateFormat) {
    if (m_nScale == 1)
        return new (std::nothrow) CPositionBig(kind, RefWidth(), m_nHeight, text, dateFormat);
    return new (std::nothrow) CPosition(kind, RefWidth(), m_nHeight, text, dateFormat);
}

// Measures on a memory DC with the canvas font, so the width is already in this canvas's own
// pixels and must not be divided by the scale again.
int CPositionCanvas::TextWidth(const CString& text) {
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CFont* old = dc.SelectObject(&m_font);
    const int width = dc.GetTextExtent(text).cx;
    dc.SelectObject(old);
    return width;
}

// The caller must hold m_hMutex; locking here would deadlock. The first match is enough because
// the two Add functions refuse a second item of a kind.
CPositionItem* CPositionCanvas::Item(int kind) {
    for (CPositionItem* item : m_arUnits)
        if (item->m_nKind == kind)
            return item;
    return nullptr;
}

int CPositionCanvas::ItemCount() {
    std::lock_guard<std::timed_mutex> g(m_hMutex);
    return static_cast<int>(m_arUnits.size());
}

// Runs under the caller's lock and takes ownership of the item. x and y come in full-size picture
// coordinates and are halved for scale 2, while width is in canvas pixels.
void CPositionCanvas::Add(CPositionItem* item, int x, int y, int width) {
    if (m_nScale == 2)
        x /= 2, y /= 2;
    const int height = item->Height();
    // An item that would stick out is pulled back: with a height of 32, a picture of 576 lines and
    // y = 560, the bottom would be 592, so y becomes 544. The max below then wins, so an item
    // wider than the picture starts at 0.
    if (y + height > m_nHeight)
        y = m_nHeight - height;
    if (x + width > RefWidth())
        x = RefWidth() - width;
    item->m_ptStart = CPoint(std::max(x, 0), std::max(y, 0));
    item->m_ptEnd = CPoint(item->m_ptStart.x + width, item->m_ptStart.y + height);
    // A new item counts as selected, so the first click on it already picks it up.
    item->m_bSelected = TRUE;
    m_arUnits.push_back(item);
    m_pCurrentUnit = item;
}

void CPositionCanvas::AddCameraName(const CString& name, int x, int y) {
    // After five seconds without the lock nothing is added. An existing name item is left as it
    // is; to replace it, remove it first.
    std::unique_lock<std::timed_mutex> g(m_hMutex, milliseconds(5000));
    if (!g.owns_lock() || Item(OSD_ITEM_NAME))
        return;
    CPositionItem* item = NewItem(OSD_ITEM_NAME, name, 0);
    if (!item) {
        OutputDebugString(m_nScale == 1
                              ? "QV-TRACE CDlgSetPositionBigChild AddCameraName new m_pCurrentUnit Failed !"
                              : "QV-TRACE CDlgSetPositionChild::AddCameraName new m_pCurrentUnit Failed !");
        return;
    }
    m_strName = name;
    Add(item, x, y, TextWidth(name));
}

void CPositionCanvas::AddCameraOSD(int dateFormat, int x, int y, BOOL local) {
    std::unique_lock<std::timed_mutex> g(m_hMutex, milliseconds(5000));
    if (!g.owns_lock() || Item(OSD_ITEM_DATE))
        return;
    CString text;
    // The text is made only to measure its width. The two spaces must match what Text() puts in
    // front when m_bIndent is set, or the rectangle would not fit the drawn text.
    FormatOsdDateTime(dateFormat, &text);
    if (!local)
        text = "  " + text;
    CPositionItem* item = NewItem(OSD_ITEM_DATE, CString(), dateFormat);
    if (!item) {
        OutputDebugString(m_nScale == 1
                              ? "QV-TRACE CDlgSetPositionBigChild::AddCameraOSD new m_pCurrentUnit Failed !"
                              : "QV-TRACE CDlgSetPositionChild::AddCameraOSD new m_pCurrentUnit Failed !");
        return;
    }
    item->m_bIndent = !local;
    m_nOsdFormat = dateFormat;
    Add(item, x, y, TextWidth(text));
}

void CPositionCanvas::RemoveKind(int kind) {
    std::unique_lock<std::timed_mutex> g(m_hMutex, milliseconds(5000));
    if (!g.owns_lock())
        return;
    for (auto it = m_arUnits.begin(); it != m_arUnits.end(); ++it) {
        if ((*it)->m_nKind == kind) {
            // Forget the item before deleting it; otherwise the next mouse move or drop would use
            // a dangling pointer.
            if (m_pCurrentUnit == *it) {
                m_pCurrentUnit = nullptr;
                m_bCarrying = FALSE;
            }
            delete *it;
            m_arUnits.erase(it);
            return;
        }
    }
}

// Gives positions in full-size coordinates, undoing the halving in Add: at scale 2, x = 101 was
// stored as 50 and comes back as 100. A point stays unchanged when its item is absent, its pointer
// is null or the lock times out, so the caller's earlier value survives.
void CPositionCanvas::GetPositions(CPoint* osd, CPoint* name) {
    std::unique_lock<std::timed_mutex> g(m_hMutex, milliseconds(5000));
    if (!g.owns_lock())
        return;
    if (CPositionItem* item = Item(OSD_ITEM_DATE); item && osd)
        *osd = CPoint(item->m_ptStart.x * m_nScale, item->m_ptStart.y * m_nScale);
    if (CPositionItem* item = Item(OSD_ITEM_NAME); item && name)
        *name = CPoint(item->m_ptStart.x * m_nScale, item->m_ptStart.y * m_nScale);
}

// The caller holds the lock. The left edge stays put unless the new width crosses the right
// border; then the item slides left, but not past 0. With a width of 704, a start at 600 and a new
// width of 200, the end at 800 shifts by 96, giving 504 to 704.
void CPositionCanvas::Resize(int kind, int width) {
    CPositionItem* item = Item(kind);
    if (!item)
        return;
    item->m_ptEnd.x = item->m_ptStart.x + width;
    if (item->m_ptEnd.x > RefWidth()) {
        const int shift = std::min<LONG>(item->m_ptEnd.x - RefWidth(), item->m_ptStart.x);
        item->m_ptStart.x -= shift;
        item->m_ptEnd.x -= shift;
    }
}

void CPositionCanvas::SetOsdFormat(int dateFormat, int width) {
    std::unique_lock<std::timed_mutex> g(m_hMutex, milliseconds(500));
    // When the lock times out, m_nOsdFormat keeps its old value, so a repeated call with the same
    // format still takes effect.
    if (!g.owns_lock() || dateFormat == m_nOsdFormat)
        return;
    m_nOsdFormat = dateFormat;
    if (CPositionItem* item = Item(OSD_ITEM_DATE))
        item->m_nDateFormat = dateFormat;
    Resize(OSD_ITEM_DATE, width);
}

void CPositionCanvas::SetCameraNameText(const CString& name, int width) {
    std::unique_lock<std::timed_mutex> g(m_hMutex, milliseconds(500));
    if (!g.owns_lock() || name == m_strName)
        return;
    m_strName = name;
    if (CPositionItem* item = Item(OSD_ITEM_NAME))
        item->m_strText = name;
    Resize(OSD_ITEM_NAME, width);
}

// Holds the lock for the whole pass, so no item can be deleted or moved while it is being drawn.
void CPositionCanvas::DrawShapes(HDC hdc) {
    std::unique_lock<std::timed_mutex> g(m_hMutex, milliseconds(1000));
    if (!g.owns_lock() || !hdc)
        return;
    CDC* dc = CDC::FromHandle(hdc);
    const int reach = m_nScale == 1 ? 32 : 15;
    for (CPositionItem* item : m_arUnits) {
        // m_nHeight can be changed after items were placed, so an item too low for the picture is
        // moved up here, and the stored position changes with it. At scale 1 with 480 lines, a
        // start at 460 becomes 448 and the end 480.
        if (m_nHeight < item->m_ptStart.y + reach) {
            item->m_ptStart.y = m_nHeight - reach;
            item->m_ptEnd.y = m_nHeight;
        }
        item->Draw(dc);
    }
}

// user is the canvas that StartPreview registered, so the canvas has to outlive the registration.
void CALLBACK CPositionCanvas::DrawCallback(LONG, HDC dc, void* user) {
    if (auto* canvas = static_cast<CPositionCanvas*>(user))
        canvas->DrawShapes(dc);
}

void CPositionCanvas::DeleteAllShapes() {
    // Never without the lock: the player's thread may be drawing these very items.
    std::lock_guard<std::timed_mutex> g(m_hMutex);
    for (CPositionItem* item : m_arUnits)
        delete item;
    m_arUnits.clear();
    m_pCurrentUnit = nullptr;
    m_bCarrying = FALSE;
}

// While the mouse is captured, points can lie outside the window, even at negative coordinates;
// they are brought back to the picture's edge.
CPoint CPositionCanvas::Clamp(CPoint p) const {
    return CPoint(std::clamp<LONG>(p.x, 0, RefWidth()), std::clamp<LONG>(p.y, 0, m_nHeight));
}

// Moving takes two clicks rather than a drag: one click lifts an item, the next drops it wherever
// the pointer is.
void CPositionCanvas::OnLButtonDown(UINT, CPoint p) {
    p = Clamp(p);
    std::unique_lock<std::timed_mutex> g(m_hMutex, milliseconds(1000));
    if (!g.owns_lock())
        return;
    if (m_bCarrying) {
        // The drop: the item lands with its size on the grid of 8 pixels of the 704-wide picture.
        if (CPositionItem* item = m_pCurrentUnit) {
            const CSize size = item->m_ptEnd - item->m_ptStart;
            // The grid is 8 canvas pixels at scale 1 and 4 at scale 2. Rounding down can't push
            // the item over the right or bottom edge: at scale 1, (101, 37) lands on (96, 32).
            const int grid = 8 / m_nScale;
            item->m_ptStart = CPoint(item->m_ptStart.x / grid * grid, item->m_ptStart.y / grid * grid);
            item->m_ptEnd = item->m_ptStart + size;
        }
        m_bCarrying = FALSE;
        ::ReleaseCapture();
        ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
        return;
    }
    // Where items overlap, the one added first gets the click. An unselected item is only selected
    // by it and needs another click to be lifted.
    for (CPositionItem* item : m_arUnits) {
        if (!CRect(item->m_ptStart, item->m_ptEnd).PtInRect(p))
            continue;
        if (item->m_bSelected) {
            m_bCarrying = TRUE;
            m_pCurrentUnit = item;
            m_ptStart = m_ptCur = p;
            // Without the capture, moves and the dropping click would be lost once the pointer
            // leaves the canvas.
            SetCapture();
            ::SetCursor(::LoadCursor(nullptr, IDC_SIZEALL));
        } else {
            item->m_bSelected = TRUE;
        }
        return;
    }
}

void CPositionCanvas::OnMouseMove(UINT, CPoint p) {
    if (!m_bCarrying)
        return;
    p = Clamp(p);
    std::unique_lock<std::timed_mutex> g(m_hMutex, milliseconds(1000));
    if (!g.owns_lock() || !m_pCurrentUnit)
        return;
    // Moves are relative to the last handled point. If the lock timed out, m_ptCur was not
    // advanced, so the next move covers the missed distance too.
    m_ptStart = m_ptCur;
    m_ptCur = p;
    MoveInside(m_pCurrentUnit, m_ptCur.x - m_ptStart.x, m_ptCur.y - m_ptStart.y);
}

BOOL CPositionCanvas::OnSetCursor(CWnd* wnd, UINT hit, UINT message) {
    if (m_bCarrying) {
        ::SetCursor(::LoadCursor(nullptr, IDC_SIZEALL));
        // TRUE ends the handling here, so the default doesn't put the normal cursor back during a
        // carry.
        return TRUE;
    }
    return CDialog::OnSetCursor(wnd, hit, message);
}

void CPositionCanvas::OnDestroy() {
    // The destructor clears the list again, which does nothing on an empty list.
    DeleteAllShapes();
    CDialog::OnDestroy();
}

HBRUSH CPositionCanvas::OnCtlColor(CDC*, CWnd*, UINT) {
    // Windows uses this brush after the handler returns, so it is a member and not a local object.
    return static_cast<HBRUSH>(m_brBack.GetSafeHandle());
}

BOOL CPositionCanvas::OnEraseBkgnd(CDC* dc) {
    CRect client;
    GetClientRect(&client);
    dc->FillSolidRect(&client, RGB(10, 10, 10));
    return TRUE;
}

BOOL CPositionCanvas::PreTranslateMessage(MSG* msg) {
    if (LiveViewSwallowsMessage(msg))
        return TRUE;
    return CDialog::PreTranslateMessage(msg);
}

// ---- dialog ----

BEGIN_MESSAGE_MAP(CDlgSetPosition, CDlgUI)
ON_WM_SHOWWINDOW()
ON_WM_MOVE()
ON_WM_PAINT()
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CDlgSetPosition::CDlgSetPosition(CWnd* parent) : CDlgUI(IDD_SETPOSITION, parent) {
    if (!m_stream.Player())
        OutputDebugString("QV-TRACE CDlgSetPosition new m_pPreviewPlay Failed !");
    m_brCtl.CreateSolidBrush(RGB(192, 192, 192));
}

CDlgSetPosition::~CDlgSetPosition() {
    // This body runs before the members are destroyed, so the stream is told to stop while the
    // canvas given to the player still exists.
    m_stream.StopAny();
    delete m_pCamView;
}

void CDlgSetPosition::DoDataExchange(CDataExchange* dx) {
    CDlgUI::DoDataExchange(dx);
    DDX_Control(dx, IDOK, m_btnOK);
    DDX_Control(dx, IDCANCEL, m_btnCancel);
}

BOOL CDlgSetPosition::OnInitDialog() {
    CDlgUI::OnInitDialog();
    GetDlgItem(IDC_POSITION_PICTURE)->ShowWindow(SW_HIDE);
    // The canvas window must exist before StartPreview, which hands its handle to the stream.
    m_wndCanvas.Create(IDD_SETPOSITION_BIGCHILD, this);
    if (m_nDevice < 0 || m_nDevice >= MAX_DEV_SLOTS) {
        EndDialog(IDCANCEL);
        return TRUE;
    }
    m_nPicHeight = PictureHeightOf(m_nDevice);
    const NvrDevRecord slot = ConfigOwner().Device(m_nDevice);
    // All editing happens on this private copy; the stored settings are untouched until OnOK.
    m_pCamView = new (std::nothrow) CameraViewCfg(slot.Camera.Param.CameraView);
    if (!m_pCamView) {
        OutputDebugString("QV-TRACE CDlgSetPosition new m_pCamView Failed !");
        EndDialog(IDCANCEL);
        return TRUE;
    }
    // Set before any item is added, because Add and NewItem both use this height.
    m_wndCanvas.m_nHeight = m_nPicHeight;
    m_wndCanvas.RemoveCameraName();
    m_wndCanvas.RemoveCameraOSD();
    // Hidden items are switched on so that they can be placed: date/time at the top left and the
    // name 32 pixels lower, one full-size text line. The flags let OnOK tell these from items that
    // were already shown.
    if (m_bAutoShow) {
        if (!m_pCamView->ShowChanName) {
            m_pCamView->ShowChanName = 1;
            m_pCamView->ShowNameTopLeftX = 0;
            m_pCamView->ShowNameTopLeftY = 32;
            m_bNameAutoShown = TRUE;
        }
        if (!m_pCamView->ShowOsd) {
            m_pCamView->ShowOsd = 1;
            m_pCamView->OsdTopLeftX = 0;
            m_pCamView->OsdTopLeftY = 0;
            m_bOsdAutoShown = TRUE;
        }
    }
    if (m_pCamView->ShowChanName)
        m_wndCanvas.AddCameraName(slot.Camera.CameraName, m_pCamView->ShowNameTopLeftX,
                                  m_pCamView->ShowNameTopLeftY);
    if (m_pCamView->ShowOsd)
        m_wndCanvas.AddCameraOSD(m_pCamView->OsdType, m_pCamView->OsdTopLeftX, m_pCamView->OsdTopLeftY,
                                 slot.IsLocal);
    for (CButtonST* b : {&m_btnOK, &m_btnCancel}) {
        b->SetBitmapIds(495, RGB(255, 0, 255), 494, RGB(255, 0, 255));
        b->SetTransparentBk();
        b->SetDrawBorder(FALSE);
        b->SetImageAlign(1);
        b->SetStateColor(CButtonST::BTNST_COLOR_FG_FOCUS, RGB(0, 0, 255));
        b->FitToImage();
    }
    return TRUE;
}

BOOL CDlgSetPosition::StartPreview(LONG device, LONG channel) {
    if (!m_stream.Start(device, channel, m_wndCanvas.m_hWnd))
        return FALSE;
    // Registered only after a successful start, so a failed preview leaves no callback pointing at
    // the canvas.
    m_stream.Player()->RegisterDrawFun(&CPositionCanvas::DrawCallback, &m_wndCanvas);
    m_stream.FollowMonitor(m_hWnd);
    return TRUE;
}

int CDlgSetPosition::StopPreview(LONG device, LONG channel) {
    return m_stream.Stop(device, channel);
}

void CDlgSetPosition::OnShowWindow(BOOL show, UINT status) {
    CDlgUI::OnShowWindow(show, status);
    // The message also arrives on hiding and on later showings; m_bLaidOut limits the layout and
    // the preview start to the first real showing.
    if (!show || m_bLaidOut || LiveApp().m_bExiting)
        return;
    m_bLaidOut = TRUE;
    StartPreview(m_nDevice, 0);
    CWnd* placeholder = GetDlgItem(IDC_POSITION_PICTURE);
    CRect picture;
    placeholder->GetWindowRect(&picture);
    ScreenToClient(&picture);
    placeholder->MoveWindow(picture.left, picture.top, kPictureWidth, 576);
    // The placeholder is 576 high. A picture of 480 lines is moved down by 48, which leaves 48
    // below it and centres it.
    m_wndCanvas.MoveWindow(picture.left, picture.top + (m_nPicHeight == 576 ? 0 : 48), kPictureWidth,
                           m_nPicHeight);
    m_wndCanvas.m_nHeight = m_nPicHeight;
    m_wndCanvas.ShowWindow(SW_SHOW);
    m_stream.FollowMonitor(m_hWnd);
}

void CDlgSetPosition::OnMove(int x, int y) {
    CDlgUI::OnMove(x, y);
    if (!LiveApp().m_bExiting)
        m_stream.FollowMonitor(m_hWnd);
}

void CDlgSetPosition::OnPaint() {
    CPaintDC dc(this);
    // The placeholder is hidden but still marks the picture area. Filling it gives the strips
    // above and below a lower canvas their dark colour.
    if (CWnd* placeholder = GetDlgItem(IDC_POSITION_PICTURE)) {
        CRect r;
        placeholder->GetWindowRect(&r);
        ScreenToClient(&r);
        dc.FillSolidRect(&r, RGB(30, 30, 30));
    }
}

HBRUSH CDlgSetPosition::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
    CDlgUI::OnCtlColor(dc, wnd, ctlColor);
    return static_cast<HBRUSH>(m_brCtl.GetSafeHandle());
}

void CDlgSetPosition::OnOK() {
    // Without a working copy there is nothing to save, so the dialog just closes.
    if (!m_pCamView) {
        EndDialog(IDOK);
        return;
    }
    m_wndCanvas.GetPositions(&m_ptOsd, &m_ptName);
    m_pCamView->ShowNameTopLeftX = static_cast<WORD>(m_ptName.x);
    m_pCamView->ShowNameTopLeftY = static_cast<WORD>(m_ptName.y);
    m_pCamView->OsdTopLeftX = static_cast<WORD>(m_ptOsd.x);
    m_pCamView->OsdTopLeftY = static_cast<WORD>(m_ptOsd.y);
    // Read again at this point, so the comparisons below are against the settings as they are now,
    // not as they were when the dialog opened.
    const CameraViewCfg stored = ConfigOwner().Device(m_nDevice).Camera.Param.CameraView;
    // Items the dialog switched on by itself are shown on the device only when the operator agrees.
    if ((m_bNameAutoShown || m_bOsdAutoShown) && std::memcmp(m_pCamView, &stored, sizeof stored) != 0 &&
        EditorServices().Message(IDS_OSD_AUTOSHOW_ASK, MB_SKINNED | MB_YESNO | MB_ICONQUESTION) != IDYES) {
        // They stay hidden, where they were.
        if (m_bNameAutoShown) {
            // Only the fields of the item switched on here go back; the other item keeps its new
            // position if it was already shown before.
            m_pCamView->ShowChanName = stored.ShowChanName;
            m_pCamView->ShowNameTopLeftX = stored.ShowNameTopLeftX;
            m_pCamView->ShowNameTopLeftY = stored.ShowNameTopLeftY;
        }
        if (m_bOsdAutoShown) {
            m_pCamView->ShowOsd = stored.ShowOsd;
            m_pCamView->OsdTopLeftX = stored.OsdTopLeftX;
            m_pCamView->OsdTopLeftY = stored.OsdTopLeftY;
        }
    }
    // Compared a second time because the answer above may have undone every change, in which case
    // nothing is saved or sent.
    if (std::memcmp(m_pCamView, &stored, sizeof stored) != 0) {
        IEditorServices& services = EditorServices();
        // The two calls are independent: the push is tried even if saving failed, and each failure
        // has its own message. The dialog then closes with IDOK either way, so the result doesn't
        // tell the caller about failures.
        if (services.SaveCameraView(m_nDevice, 0, *m_pCamView) != 1)
            services.Message(IDS_EDITOR_SAVE_FAILED, MB_SKINNED | MB_ICONINFORMATION);
        if (services.SetChanConfig(m_nDevice, 0, 0, m_pCamView, sizeof *m_pCamView) == 0)
            services.Message(IDS_EDITOR_PUSH_FAILED, MB_SKINNED | MB_ICONINFORMATION);
    }
    EndDialog(IDOK);
}

BOOL CDlgSetPosition::PreTranslateMessage(MSG* msg) {
    if (LiveViewSwallowsMessage(msg))
        return TRUE;
    return CDlgUI::PreTranslateMessage(msg);
}

// The device and the auto-show flag must be set before DoModal, since OnInitDialog reads both. A
// device index out of range ends the dialog with IDCANCEL.
INT_PTR RunOsdEditor(CWnd* parent, LONG device) {
    CDlgSetPosition dlg(parent);
    dlg.m_nDevice = device;
    dlg.m_bAutoShow = TRUE;
    return dlg.DoModal();
}
