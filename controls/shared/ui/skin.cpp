/*
 * Gives panels and buttons a look made of bitmap resources. CModulePictures keeps a resource table
 * registered for the module while the object lives; SetLook loads a button's three pictures by id
 * for the inherited CBitmapButton drawing. Both public bar functions go through DrawBars, which
 * draws the top and the bottom bar from one memory DC, and differ in the origin they pass. The bar
 * pictures are loaded for one drawing and freed after it.
 */
#include "controls/shared/ui/skin.h"

namespace ctl {

CModulePictures::CModulePictures(const gui::ResourceTable* table) {
    gui::RegisterResources(Module(), table);
}

CModulePictures::~CModulePictures() {
    gui::UnregisterResources(Module());
}

BOOL CSkinButton::CreateButton(CWnd* parent, UINT id, const CRect& r) {
    return Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, r, parent, id);
}

bool CSkinButton::SetLook(HINSTANCE module, UINT up, UINT down, UINT disabled) {
    // The same ids with an up picture in place need no work. A failed load of that picture leaves
    // m_bitmap empty, so the next call with the same ids tries again.
    if (m_look[0] == up && m_look[1] == down && m_look[2] == disabled && m_bitmap.m_hObject)
        return true;
    const UINT ids[] = {up, down, disabled};
    CBitmap* looks[] = {&m_bitmap, &m_bitmapSel, &m_bitmapDisabled};
    for (int i = 0; i < 3; ++i) {
        // Attach expects an empty object, so the old picture goes first; an id of 0 leaves that
        // look without one.
        looks[i]->DeleteObject();
        if (ids[i])
            looks[i]->Attach(::LoadBitmap(module, MAKEINTRESOURCE(ids[i])));
    }
    m_look[0] = up;
    m_look[1] = down;
    m_look[2] = disabled;
    if (m_hWnd)
        Invalidate(FALSE);
    return m_bitmap.m_hObject != nullptr;
}

LRESULT CSkinButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SETCURSOR && LOWORD(lParam) == HTCLIENT) {
        // A panel that shows its own pointer over its buttons answers first; else the system's hand.
        if (CWnd* parent = GetParent(); parent && parent->SendMessage(WM_SETCURSOR, wParam, lParam))
            return TRUE;
        ::SetCursor(::LoadCursor(nullptr, IDC_HAND));
        return TRUE;
    }
    return CBitmapButton::WindowProc(message, wParam, lParam);
}

namespace {

// One bar at the top of the panel or at its bottom (bottom: the panel's height): the ends at their
// own width, the middle stretched between them.
void DrawBar(CDC& dc, CDC& memory, HINSTANCE module, const UINT ids[3], int width, int bottom,
             CPoint origin) {
    int x[3] = {0, 0, 0}, w[3] = {0, 0, 0};
    CBitmap pieces[3];
    BITMAP info[3] = {};
    for (int i = 0; i < 3; ++i) {
        pieces[i].Attach(::LoadBitmap(module, MAKEINTRESOURCE(ids[i])));
        if (!pieces[i].m_hObject || !pieces[i].GetBitmap(&info[i]))
            return;
    }
    const int y = bottom > 0 ? bottom - info[1].bmHeight : 0;
    w[0] = info[0].bmWidth;
    w[2] = info[2].bmWidth;
    x[1] = w[0];
    x[2] = width - w[2];
    // With width 200 and ends 12 and 20 wide, x becomes 0, 12, 180 and the middle gets 168. When
    // the ends leave no room, this is 0 or less and the loop skips the middle.
    w[1] = x[2] - x[1];
    for (int i = 0; i < 3; ++i) {
        if (w[i] <= 0)
            continue;
        CBitmap* old = memory.SelectObject(&pieces[i]);
        dc.StretchBlt(x[i] - origin.x, y - origin.y, w[i], info[i].bmHeight, &memory, 0, 0, info[i].bmWidth,
                      info[i].bmHeight, SRCCOPY);
        memory.SelectObject(old);
    }
}

void DrawBars(CDC& dc, HINSTANCE module, const PanelBars& bars, int width, int height, CPoint origin) {
    CDC memory;
    if (!memory.CreateCompatibleDC(&dc))
        return;
    DrawBar(dc, memory, module, bars.top, width, 0, origin);
    DrawBar(dc, memory, module, bars.bottom, width, height, origin);
}

} // namespace

void DrawPanelBars(CDC& dc, HINSTANCE module, const PanelBars& bars, int width, int height) {
    DrawBars(dc, module, bars, width, height, CPoint(0, 0));
}

void DrawPanelBarsBehind(CDC& dc, HINSTANCE module, const PanelBars& bars, CWnd& panel, HWND child) {
    CRect area, place;
    panel.GetClientRect(&area);
    ::GetWindowRect(child, &place);
    // For a child at (30, 10) of the panel, panel pixel (30, 10) lands on (0, 0) of dc, so the
    // bars continue unbroken behind the child.
    panel.ScreenToClient(&place);
    DrawBars(dc, module, bars, area.Width(), area.Height(), place.TopLeft());
}

BOOL CreateTitleFont(CFont& font) {
    return font.CreateFont(20, 8, 0, 0, FW_HEAVY, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, "MS Sans Serif");
}

} // namespace ctl
