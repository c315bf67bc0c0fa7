/*
 * Implements a button that shows a chosen icon and opens a popup grid, three icons to a row, to
 * pick another. A press opens the popup, gives it the mouse capture and forwards the press; the
 * popup tracks the cell under the mouse and posts the cell's index back as a WM_LBUTTONUP. The
 * button then closes the popup and turns the index into an entry. Both sides share the single
 * state behind Popup(), so only one popup may be open at a time.
 */
#include "ui/iconpicker.h"

namespace {

constexpr char kPopupClass[] = "Iconpicker";
constexpr int kIconSize = 24;
constexpr int kIconInset = 4;

// The popup's state, once for the whole program: only one popup is open at a time.
struct PopupState {
    HWND owner = nullptr;
    CPoint press{0, 0};
    BOOL moved = FALSE;
    int hovered = kIconPickerNone;
    std::vector<CIconPickerEntry> shown; // the button's entries, the last added first
};
PopupState& Popup() {
    static PopupState state;
    return state;
}

// The opening press is stored in screen coordinates but a release arrives in client ones. A press
// at (200, 100) over a popup whose client area starts at (150, 110) is released at (50, -10), so
// without a move the two differ and the popup stays open. A click inside the popup has both in
// client coordinates and matches. The message is posted, so the popup is destroyed only after its
// window procedure has returned.
void ReleaseToOwner(HWND, LPARAM lParam) {
    PopupState& s = Popup();
    const CPoint p(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    if (s.moved || p == s.press)
        ::PostMessage(s.owner, WM_LBUTTONUP, static_cast<WPARAM>(s.hovered), lParam);
}

LRESULT CALLBACK PopupProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    PopupState& s = Popup();
    switch (message) {
    case WM_CREATE:
        s.owner = reinterpret_cast<LPCREATESTRUCT>(lParam)->hwndParent;
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = ::BeginPaint(hwnd, &ps);
        for (size_t i = 0; i < s.shown.size(); ++i) {
            // Entry 5 lands in column 2 (5 % 3) of row 1 (5 / 3).
            const int x = static_cast<int>(i % 3) * kIconPickerCell + kIconInset;
            const int y = static_cast<int>(i / 3) * kIconPickerCell + kIconInset;
            ::DrawIconEx(dc, x, y, s.shown[i].m_hIcon, kIconSize, kIconSize, 0, nullptr, DI_NORMAL);
        }
        ::EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_MOUSEMOVE: {
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ::ClientToScreen(hwnd, &p);
        if (CPoint(p) != s.press)
            s.moved = TRUE;
        RECT window;
        ::GetWindowRect(hwnd, &window);
        // With the capture held, moves are reported outside the popup as well; those must clear
        // the cell.
        if (::WindowFromPoint(p) && ::PtInRect(&window, p))
            s.hovered = IconPickerCellAt(CPoint(window.left, window.top), p);
        else
            s.hovered = kIconPickerNone;
        return 0;
    }
    case WM_LBUTTONDOWN:
        s.press = CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        s.moved = FALSE;
        return 0;
    case WM_LBUTTONUP:
        ReleaseToOwner(hwnd, lParam);
        return 0;
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE)
            ReleaseToOwner(hwnd, lParam);
        return 0;
    default:
        return ::DefWindowProc(hwnd, message, wParam, lParam);
    }
}

} // namespace

int IconPickerCellAt(CPoint origin, CPoint screen) {
    // One and a half cells right and two and a half down give 1 + 2 * 3 = 7. Division rounds
    // towards zero, so a point just left of or above the origin would also give cell 0; the caller
    // checks the window rectangle first. The index may lie beyond the last icon.
    return (screen.x - origin.x) / kIconPickerCell + ((screen.y - origin.y) / kIconPickerCell) * 3;
}

BEGIN_MESSAGE_MAP(CIconPickerButton, CButton)
ON_WM_ERASEBKGND()
ON_WM_LBUTTONDOWN()
ON_MESSAGE(WM_LBUTTONUP, OnPopupRelease)
END_MESSAGE_MAP()

CIconPickerButton::~CIconPickerButton() {
    if (m_bPopupOpen)
        ClosePopup();
    m_entries.clear();
    Popup().shown.clear();
}

BOOL CIconPickerButton::AddIcon(HICON icon, int value) {
    // Only the handle is stored, so the icon must stay valid as long as the button may draw it.
    m_entries.push_back({icon, value});
    return TRUE;
}

// Searches from the end, so the entry added last wins when a value occurs twice. The pointer leads
// into m_entries and must not be kept across AddIcon.
const CIconPickerEntry* CIconPickerButton::Find(int value) const {
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it)
        if (it->m_nValue == value)
            return &*it;
    return nullptr;
}

BOOL CIconPickerButton::SelectIcon(int value) {
    if (!Find(value))
        return FALSE;
    m_nSelected = value;
    return TRUE;
}

BOOL CIconPickerButton::OnEraseBkgnd(CDC* dc) {
    CRect r;
    GetClientRect(&r);
    const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
    const COLORREF dark = ::GetSysColor(COLOR_3DDKSHADOW);
    const COLORREF white = RGB(255, 255, 255);
    dc->FillSolidRect(&r, face);
    dc->Draw3dRect(&r, white, dark);
    r.DeflateRect(2, 2);
    dc->Draw3dRect(&r, dark, white);
    // The drop-down mark in the bottom-right 9 by 9 box.
    CRect box(r.right + 2 - 9, r.bottom + 2 - 9, r.right + 2, r.bottom + 2);
    CPen whitePen(PS_SOLID, 1, white);
    CPen blackPen(PS_SOLID, 1, RGB(0, 0, 0));
    CPen* oldPen = dc->SelectObject(&whitePen);
    dc->MoveTo(box.left, box.top);
    dc->LineTo(box.right - 2, box.top);
    dc->MoveTo(box.left, box.top);
    dc->LineTo(box.left, box.bottom - 2);
    box.DeflateRect(1, 1);
    dc->FillSolidRect(&box, face);
    dc->SelectObject(&blackPen);
    // LineTo leaves out its end point, so in the 7-wide inner box the lines are 5, 3 and 1 pixels
    // long and form a triangle pointing down.
    for (int i = 0; i < 3; ++i) {
        dc->MoveTo(box.left + i + 1, box.top + i + 2);
        dc->LineTo(box.right - i - 1, box.top + i + 2);
    }
    // The pens are destroyed on return and must not be selected in the DC by then.
    dc->SelectObject(oldPen);
    if (const CIconPickerEntry* e = m_nSelected != -1 ? Find(m_nSelected) : nullptr) {
        CRect client;
        GetClientRect(&client);
        ::DrawIconEx(dc->m_hDC, (client.Width() - kIconSize) / 2, (client.Height() - kIconSize) / 2,
                     e->m_hIcon, kIconSize, kIconSize, 0, nullptr, DI_NORMAL);
    }
    dc->SetBkMode(TRANSPARENT);
    return TRUE;
}

void CIconPickerButton::OnLButtonDown(UINT flags, CPoint p) {
    Default();
    if (!OpenPopup())
        return;
    CPoint screen = p;
    // PopupProc compares later moves with this point in screen coordinates.
    ClientToScreen(&screen);
    ::PostMessage(m_hPopup, WM_LBUTTONDOWN, flags, MAKELPARAM(screen.x, screen.y));
}

// Here the WPARAM holds the popup's cell index instead of the usual key flags.
LRESULT CIconPickerButton::OnPopupRelease(WPARAM wParam, LPARAM) {
    ClosePopup();
    const int index = static_cast<int>(wParam);
    const int count = static_cast<int>(m_entries.size());
    // The popup shows the newest entry first, so the order is turned round: with 5 entries cell 0
    // means entry 4 and cell 4 means entry 0. A release outside the icons keeps the old selection.
    if (index != kIconPickerNone && index >= 0 && index < count)
        m_nSelected = m_entries[static_cast<size_t>(count - index - 1)].m_nValue;
    Invalidate();
    return 0;
}

BOOL CIconPickerButton::OpenPopup() {
    PopupState& s = Popup();
    // If the popup is already open, it is only shown again and given the capture.
    if (!m_bPopupOpen) {
        WNDCLASS wc{};
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = PopupProc;
        wc.hInstance = AfxGetInstanceHandle();
        wc.hbrBackground = static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH));
        wc.lpszClassName = kPopupClass;
        // A class that cannot be registered ends the press like a popup that cannot be made (no
        // exception is thrown through the message dispatch).
        if (!::RegisterClass(&wc))
            return FALSE;
        CRect r;
        GetWindowRect(&r);
        m_hPopup = ::CreateWindowEx(WS_EX_TOPMOST, kPopupClass, "Icon", WS_POPUP | WS_VISIBLE | WS_BORDER,
                                    r.left, r.bottom - 1, kIconPickerSize, kIconPickerSize, m_hWnd, nullptr,
                                    AfxGetInstanceHandle(), nullptr);
        if (!m_hPopup) {
            ::UnregisterClass(kPopupClass, AfxGetInstanceHandle());
            return FALSE;
        }
        // Painting waits for the message loop, so the list is filled in time. Resetting the cell
        // keeps the choice of an earlier popup from being reported again.
        s.shown.assign(m_entries.rbegin(), m_entries.rend());
        s.hovered = kIconPickerNone;
    }
    ::ShowWindow(m_hPopup, SW_SHOW);
    ::SetCapture(m_hPopup);
    m_bPopupOpen = TRUE;
    return TRUE;
}

// The order matters: a window class cannot be unregistered while a window of it exists.
// Unregistering here lets the next OpenPopup register the same name again.
void CIconPickerButton::ClosePopup() {
    if (m_hPopup) {
        if (::GetCapture() == m_hPopup)
            ::ReleaseCapture();
        ::DestroyWindow(m_hPopup);
    }
    ::UnregisterClass(kPopupClass, AfxGetInstanceHandle());
    m_bPopupOpen = FALSE;
    m_hPopup = nullptr;
    Popup().shown.clear();
}
