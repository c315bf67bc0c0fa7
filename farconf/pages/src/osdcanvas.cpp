/*
 * Shows a camera's name and its date and time on a small canvas, where the user drags them into
 * place with the mouse. The state of both items sits in m_items under m_lock: the setters and the
 * mouse handlers change it there, push the item back inside the canvas and ask for a repaint.
 * Without a live picture OnPaint fills the background and draws a snapshot of the items. With one,
 * OnPaint draws nothing and DrawItems puts the items over each frame. GetPositions hands the
 * result back at twice the canvas scale.
 */
#include "farconf/pages/osdcanvas.h"

#include "platform/win32/codepage.h"
#include "platform/win32/time.h"

#include <algorithm>
#include <cstdio>

namespace farconf {

namespace {

enum { kCanvasTemplate = 1028 };
const COLORREF kCanvasBack = 0x1E1E1E;
const COLORREF kItemText = RGB(255, 255, 255);

// The date of a format code (UTF-8).
std::string DateText(int code, bool english, const SYSTEMTIME& t) {
    static const char* const kWeekEnglish[7] = {"Sun", "Mon", "Tue", "Wen", "Thu", "Fri", "Sat"};
    static const char* const kWeekChinese[7] = {"星期日", "星期一", "星期二", "星期三",
                                                "星期四", "星期五", "星期六"};
    const int year = t.wYear, month = t.wMonth, day = t.wDay;
    // Codes from 6 up are the same six layouts with the weekday added: code 8 becomes base 2 plus
    // the weekday.
    const int base = code >= 6 ? code - 6 : code;
    // Argument orders of the six date layouts: year-month-day, month-day-year, ..., by base code.
    struct Layout {
        const char* chinese;
        const char* english;
        int a, b, c; // 0 year, 1 month, 2 day
    };
    static const Layout kLayouts[6] = {
        {"%02d-%02d-%02d(年月日)", "%02d-%02d-%02d(YYYY-MM-DD)", 0, 1, 2},
        {"%02d-%02d-%02d(月日年)", "%02d-%02d-%02d(MM-DD-YYYY)", 1, 2, 0},
        {"%02d年%02d月%02d日", "%02d-%02d-%02d(YYYY-MM-DD)", 0, 1, 2},
        {"%02d月%02d日%02d年", "%02d-%02d-%02d(MM-DD-YYYY)", 1, 2, 0},
        {"%02d-%02d-%02d(日月年)", "%02d-%02d-%02d(DD-MM-YYYY)", 2, 1, 0},
        {"%02d日%02d月%02d年", "%02d-%02d-%02d(DD-MM-YYYY)", 2, 1, 0},
    };
    // A code outside the table still gives a date: 12 becomes base 6 and falls to layout 5, a
    // negative code to layout 0.
    const Layout& l = kLayouts[std::clamp(base, 0, 5)];
    const int parts[3] = {year, month, day};
    char date[64];
    // %02d is a least width, so the four-digit year comes out whole. Code 1 in English on 5 March
    // 2024 picks month, day, year and gives "03-05-2024(MM-DD-YYYY)".
    std::snprintf(date, sizeof date, english ? l.english : l.chinese, parts[l.a], parts[l.b], parts[l.c]);
    std::string text = date;
    if (code >= 6)
        text += std::string(" ") + (english ? kWeekEnglish : kWeekChinese)[t.wDayOfWeek % 7];
    return text;
}

} // namespace

std::string FormatOsdDate(int code, bool english) {
    SYSTEMTIME t{};
    GetLocalTime(&t);
    return win32::Utf8ToGbk(DateText(code, english, t));
}

// One clock reading serves both the date and the time, so the two cannot disagree around midnight.
std::string FormatOsdDateTime(int code, bool english) {
    SYSTEMTIME t{};
    GetLocalTime(&t);
    char time[16];
    std::snprintf(time, sizeof time, " %02d:%02d:%02d", t.wHour, t.wMinute, t.wSecond);
    // The window layer draws GBK text.
    return win32::Utf8ToGbk(DateText(code, english, t) + time);
}

BEGIN_MESSAGE_MAP(CDlgSetPositionChild, CDialog)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

CDlgSetPositionChild::CDlgSetPositionChild() : CDialog(kCanvasTemplate, nullptr) {}

bool CDlgSetPositionChild::CreateCanvas(CWnd* parent) {
    if (!Create(kCanvasTemplate, parent))
        return false;
    SetDlgCtrlID(kCanvasTemplate); // reachable by its id like the dialog's controls
    return true;
}

BOOL CDlgSetPositionChild::OnInitDialog() {
    CDialog::OnInitDialog();
    return TRUE;
}

// The items are clamped again because a lower canvas could leave them below its edge. KeepInside
// needs the window to measure the text, so before the window exists this just stores the height.
void CDlgSetPositionChild::SetCanvasHeight(int height) {
    std::lock_guard lk(m_lock);
    m_nHeight = height;
    KeepInside(m_items.name, false);
    KeepInside(m_items.date, true);
}

void CDlgSetPositionChild::SetLive(bool live) {
    m_bLive = live;
    // The repaint matters most when the live picture stops: OnPaint then covers what was on the
    // canvas with the background.
    if (m_hWnd)
        Invalidate();
}

CSize CDlgSetPositionChild::Extent(HDC dc, const std::string& text) {
    SIZE size{};
    GetTextExtentPoint32(dc, text.c_str(), static_cast<int>(text.size()), &size);
    return CSize(size.cx, size.cy);
}

// Measures the text as it would read now, so a date item's width follows the clock and the format.
// A hidden item returns false and leaves rect untouched. The 8 by 12 minimum keeps an empty name
// large enough to be hit with the mouse. It takes no lock itself; both callers already hold it.
bool CDlgSetPositionChild::ItemRect(const Item& item, bool date, CRect* rect) {
    if (!item.shown)
        return false;
    HDC dc = ::GetDC(m_hWnd);
    const std::string text = date ? FormatOsdDateTime(item.code, m_bEnglish) : item.text;
    // Without a device context the size is estimated at 8 pixels a byte: 10 bytes give 80 by 16.
    const CSize size = dc ? Extent(dc, text) : CSize(8 * static_cast<int>(text.size()), 16);
    if (dc)
        ::ReleaseDC(m_hWnd, dc);
    *rect = CRect(item.pos, CSize(std::max<LONG>(size.cx, 8), std::max<LONG>(size.cy, 12)));
    return true;
}

// Caller holds the lock.
void CDlgSetPositionChild::KeepInside(Item& item, bool date) {
    if (!item.shown)
        return;
    CRect r;
    if (!m_hWnd || !ItemRect(item, date, &r))
        return;
    // A text wider than the canvas would make the upper limit negative, and std::clamp needs low
    // <= high. The inner max turns that limit into 0, so such a text starts at the left edge.
    item.pos.x = std::clamp<LONG>(item.pos.x, 0, std::max<LONG>(0, kWidth - r.Width()));
    item.pos.y = std::clamp<LONG>(item.pos.y, 0, std::max<LONG>(0, m_nHeight - r.Height()));
}

// A name already on the canvas keeps its text and place, so a move by the user is not undone by a
// second call. The coordinates are canvas units, half of what GetPositions returns.
void CDlgSetPositionChild::AddCameraName(const CString& text, int x, int y) {
    {
        std::lock_guard lk(m_lock);
        if (m_items.name.shown)
            return;
        // Must be set before KeepInside, which ignores hidden items.
        m_items.name.shown = true;
        m_items.name.text = static_cast<LPCSTR>(text);
        m_items.name.pos = CPoint(x, y);
        KeepInside(m_items.name, false);
    }
    if (m_hWnd)
        Invalidate();
}

void CDlgSetPositionChild::RemoveCameraName() {
    {
        std::lock_guard lk(m_lock);
        m_items.name.shown = false;
    }
    if (m_hWnd)
        Invalidate();
}

void CDlgSetPositionChild::AddCameraOSD(int code, int x, int y, bool local) {
    {
        std::lock_guard lk(m_lock);
        // To change the local flag of a shown date, remove the item first; a second add returns
        // here.
        if (m_items.date.shown)
            return;
        m_items.date.shown = true;
        m_items.date.code = code;
        m_items.date.local = local;
        m_items.date.pos = CPoint(x, y);
        KeepInside(m_items.date, true);
    }
    if (m_hWnd)
        Invalidate();
}

void CDlgSetPositionChild::RemoveCameraOSD() {
    {
        std::lock_guard lk(m_lock);
        m_items.date.shown = false;
    }
    if (m_hWnd)
        Invalidate();
}

void CDlgSetPositionChild::SetCameraNameText(const CString& text) {
    {
        std::lock_guard lk(m_lock);
        m_items.name.text = static_cast<LPCSTR>(text);
        // A longer name can reach past the right edge, so the item may move left here. For a
        // hidden name the text is stored and the clamp skipped.
        KeepInside(m_items.name, false);
    }
    if (m_hWnd)
        Invalidate();
}

void CDlgSetPositionChild::SetOsdFormat(int code) {
    {
        std::lock_guard lk(m_lock);
        if (m_items.date.code == code)
            return;
        m_items.date.code = code;
        // Another format changes the width of the text, so the place is checked again.
        KeepInside(m_items.date, true);
    }
    if (m_hWnd)
        Invalidate();
}

// Canvas units are doubled: an item at (100, 30) is reported as (200, 60). The point of a hidden
// item is left as the caller set it, and either pointer may be null.
void CDlgSetPositionChild::GetPositions(CPoint* dateTime, CPoint* name) {
    std::lock_guard lk(m_lock);
    if (dateTime && m_items.date.shown)
        *dateTime = CPoint(m_items.date.pos.x * 2, m_items.date.pos.y * 2);
    if (name && m_items.name.shown)
        *name = CPoint(m_items.name.pos.x * 2, m_items.name.pos.y * 2);
}

// A copy lets the drawing run without holding the lock.
CDlgSetPositionChild::Items CDlgSetPositionChild::Snapshot() {
    std::lock_guard lk(m_lock);
    return m_items;
}

void CDlgSetPositionChild::Paint(HDC dc, const Items& items, bool english) {
    // The transparent mode leaves the picture visible between the letters. The old mode and colour
    // go back at the end because the context belongs to the caller.
    const int mode = SetBkMode(dc, TRANSPARENT);
    const COLORREF colour = SetTextColor(dc, kItemText);
    if (items.name.shown)
        TextOut(dc, items.name.pos.x, items.name.pos.y, items.name.text.c_str(),
                static_cast<int>(items.name.text.size()));
    if (items.date.shown) {
        // A network camera's own text starts two blanks in.
        const std::string text = (items.date.local ? "" : "  ") + FormatOsdDateTime(items.date.code, english);
        TextOut(dc, items.date.pos.x, items.date.pos.y, text.c_str(), static_cast<int>(text.size()));
    }
    SetTextColor(dc, colour);
    SetBkMode(dc, mode);
}

// Each frame of the live picture: the items over it, from a copy taken under the lock.
void CDlgSetPositionChild::DrawItems(LONG, HDC dc, DWORD_PTR user) {
    // The user value carries the canvas object, which must therefore outlive the drawing of
    // frames.
    auto* self = reinterpret_cast<CDlgSetPositionChild*>(user);
    if (!self || !dc)
        return;
    Paint(dc, self->Snapshot(), self->m_bEnglish);
}

BOOL CDlgSetPositionChild::OnEraseBkgnd(CDC*) {
    // TRUE tells Windows the erasing is done. OnPaint fills the whole client area itself, so a
    // separate erase would only add flicker.
    return TRUE;
}

void CDlgSetPositionChild::OnPaint() {
    // Needed even when live: its constructor validates the update region, without which WM_PAINT
    // would keep coming.
    CPaintDC dc(this);
    if (m_bLive)
        return;
    CRect client;
    GetClientRect(&client);
    CBrush back;
    back.CreateSolidBrush(kCanvasBack);
    dc.FillRect(client, &back);
    Paint(dc.GetSafeHdc(), Snapshot(), m_bEnglish);
}

void CDlgSetPositionChild::OnLButtonDown(UINT, CPoint p) {
    std::lock_guard lk(m_lock);
    CRect r;
    // -1 means no drag, 0 the name and 1 the date. The date is tested first because Paint draws it
    // last, on top of the name where they overlap.
    m_nDragging = -1;
    if (ItemRect(m_items.date, true, &r) && r.PtInRect(p))
        m_nDragging = 1;
    else if (ItemRect(m_items.name, false, &r) && r.PtInRect(p))
        m_nDragging = 0;
    if (m_nDragging < 0)
        return;
    // The grip point inside the item: pressing at (57, 24) on an item at (50, 20) keeps (7, 4),
    // and a move to (80, 40) then puts the item at (73, 36).
    m_dragOffset = CPoint(p.x - r.left, p.y - r.top);
    // The capture keeps the moves and the button release coming when the mouse leaves the canvas.
    SetCapture();
}

void CDlgSetPositionChild::OnMouseMove(UINT, CPoint p) {
    if (m_nDragging < 0)
        return;
    {
        std::lock_guard lk(m_lock);
        Item& item = m_nDragging ? m_items.date : m_items.name;
        item.pos = CPoint(p.x - m_dragOffset.x, p.y - m_dragOffset.y);
        KeepInside(item, m_nDragging == 1);
    }
    // A live picture redraws the items with its next frame.
    if (!m_bLive)
        Invalidate();
}

void CDlgSetPositionChild::OnLButtonUp(UINT flags, CPoint p) {
    if (m_nDragging < 0)
        return;
    // Takes the final position while m_nDragging is still set, since OnMouseMove returns at once
    // without a drag.
    OnMouseMove(flags, p);
    m_nDragging = -1;
    ReleaseCapture();
}

} // namespace farconf
