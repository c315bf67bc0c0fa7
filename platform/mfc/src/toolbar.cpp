/*
 * Draws and runs a tool bar and a status bar, control bars that hold their buttons or panes in a
 * vector and work out rectangles afresh to paint, hit-test or invalidate. A tool bar resource is
 * loaded in a fixed order: sizes, then the bitmap strip, then the command ids. A mouse press
 * captures the mouse, and a release over the same button sends WM_COMMAND. Update passes walk the
 * vectors with small CCmdUI adapters that write style bits back, which the next paint reads. The
 * status bar needs its window and font before its indicators are measured.
 */
#include "platform/mfc/frame.h"

#include "afx_state.h"
#include "platform/mfc/app.h"
#include "platform/mfc/dc.h"
#include "platform/gui/resource.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

std::atomic<AFX_TOOLBAR_LOOKUP> g_toolBarLookup{nullptr};

// ImageList_AddMasked makes pixels of exactly this grey transparent, so button images need it as
// their background.
const COLORREF kToolBarMask = RGB(192, 192, 192);
const int kSeparatorWidth = 8;

// Update state of one tool bar button.
class CToolCmdUI : public CCmdUI {
public:
    CToolBar* bar = nullptr;
    void Enable(BOOL on) override {
        // Tells DoUpdate that a handler has decided, so that it does not probe for a command
        // handler and override the choice.
        m_bEnableChanged = TRUE;
        UINT style = bar->GetButtonStyle(static_cast<int>(m_nIndex));
        // Disabling also drops TBBS_PRESSED, so a button greyed while held down is not left
        // looking sunken: CHECKED | PRESSED becomes CHECKED | DISABLED.
        style = on ? style & ~TBBS_DISABLED : (style | TBBS_DISABLED) & ~TBBS_PRESSED;
        bar->SetButtonStyle(static_cast<int>(m_nIndex), style);
    }
    void SetCheck(int check) override {
        // Both check bits are cleared first, so 0 leaves neither, 1 sets checked and 2 sets
        // indeterminate. TBBS_CHECKBOX is added even for 0.
        UINT style = bar->GetButtonStyle(static_cast<int>(m_nIndex)) & ~(TBBS_CHECKED | TBBS_INDETERMINATE);
        if (check == 1)
            style |= TBBS_CHECKED;
        if (check == 2)
            style |= TBBS_INDETERMINATE;
        bar->SetButtonStyle(static_cast<int>(m_nIndex), style | TBBS_CHECKBOX);
    }
    void SetText(LPCSTR) override {}
};

// Update state of one status bar pane: a disabled pane shows no text.
class CStatusCmdUI : public CCmdUI {
public:
    CStatusBar* bar = nullptr;
    void Enable(BOOL on) override {
        m_bEnableChanged = TRUE;
        const UINT style = bar->GetPaneStyle(static_cast<int>(m_nIndex));
        bar->SetPaneStyle(static_cast<int>(m_nIndex), on ? style & ~SBPS_DISABLED : style | SBPS_DISABLED);
    }
    // A pane has no check mark: a nonzero check, 2 included, raises its border and 0 sinks it
    // again.
    void SetCheck(int check) override {
        const UINT style = bar->GetPaneStyle(static_cast<int>(m_nIndex));
        bar->SetPaneStyle(static_cast<int>(m_nIndex), check ? style | SBPS_POPOUT : style & ~SBPS_POPOUT);
    }
    void SetText(LPCSTR text) override { bar->SetPaneText(static_cast<int>(m_nIndex), text); }
};

} // namespace

void AfxSetToolBarLookup(AFX_TOOLBAR_LOOKUP lookup) {
    g_toolBarLookup = lookup;
}

// Parses a record of little-endian words: width at byte 2, height at 4, count at 6, then one id
// for each item from byte 8. Separators stay in ids for SetButtons to sort out.
BOOL AfxReadToolBarResource(HINSTANCE module, LPCSTR name, AFX_TOOLBAR_RESOURCE* out) {
    HRSRC found = ::FindResource(module, name, RT_TOOLBAR);
    if (!found || !out)
        return FALSE;
    const auto* bytes = static_cast<const BYTE*>(::LockResource(::LoadResource(module, found)));
    const DWORD size = ::SizeofResource(module, found);
    auto word = [&](DWORD at) { return WORD(bytes[at] | (bytes[at + 1] << 8)); };
    // The order of the tests matters: word(6) may be read only once the pointer and the 8 header
    // bytes are known to exist. A count of 3 needs 8 + 2 * 3 = 14 bytes; a longer record is
    // accepted.
    if (!bytes || size < 8 || size < 8u + 2u * word(6))
        return FALSE;
    out->cx = word(2);
    out->cy = word(4);
    out->ids.clear();
    for (DWORD i = 0; i < word(6); ++i)
        out->ids.push_back(word(8 + 2 * i));
    return TRUE;
}

// Loads a bitmap and replaces four exact colours by the current system colours. The result is a
// snapshot, so a change of system colours needs a new load. The caller owns the returned bitmap.
HBITMAP AfxLoadSysColorBitmap(HINSTANCE module, HRSRC resource, BOOL) {
    const auto* entry = reinterpret_cast<const gui::ResourceData*>(resource);
    if (!entry || !::LoadResource(module, resource))
        return nullptr;
    HBITMAP bitmap =
        static_cast<HBITMAP>(::LoadImage(module, entry->id != 0 ? MAKEINTRESOURCE(entry->id) : entry->name,
                                         IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    if (!bitmap)
        return nullptr;
    BITMAP info{};
    ::GetObject(bitmap, sizeof info, &info);
    static const struct {
        COLORREF from;
        int to;
    } kMap[] = {{RGB(0, 0, 0), COLOR_BTNTEXT},
                {RGB(128, 128, 128), COLOR_BTNSHADOW},
                {RGB(192, 192, 192), COLOR_BTNFACE},
                {RGB(255, 255, 255), COLOR_BTNHIGHLIGHT}};
    HDC dc = ::CreateCompatibleDC(nullptr);
    // The previous object is kept to be selected back at the end, because a bitmap can be selected
    // into only one DC at a time and this one is handed to the caller.
    HGDIOBJ old = ::SelectObject(dc, bitmap);
    for (int y = 0; y < info.bmHeight; ++y)
        for (int x = 0; x < info.bmWidth; ++x) {
            // p keeps the colour as loaded, so a pixel is mapped at most once even if its new
            // colour equals another entry of kMap.
            const COLORREF p = ::GetPixel(dc, x, y);
            for (const auto& m : kMap)
                if (p == m.from) {
                    ::SetPixel(dc, x, y, ::GetSysColor(m.to));
                    break;
                }
        }
    ::SelectObject(dc, old);
    ::DeleteDC(dc);
    return bitmap;
}

// CToolBar

IMPLEMENT_DYNAMIC(CToolBar, CControlBar)

BEGIN_MESSAGE_MAP(CToolBar, CControlBar)
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
ON_WM_CAPTURECHANGED()
END_MESSAGE_MAP()

CToolBar::CToolBar() {
    SetBorders(6, 2, 2, 2);
}

CToolBar::~CToolBar() = default;

BOOL CToolBar::Create(CWnd* parent, DWORD style, UINT id) {
    return CreateEx(parent, 0, style, CRect(6, 2, 2, 2), id);
}

BOOL CToolBar::CreateEx(CWnd* parent, DWORD, DWORD style, CRect borders, UINT id) {
    SetBorders(borders.left, borders.top, borders.right, borders.bottom);
    // An all-zero rectangle counts as not given; a bar without borders needs a SetBorders call
    // after this one.
    if (borders.IsRectNull())
        SetBorders(6, 2, 2, 2);
    return CreateBar(nullptr, style, parent, id);
}

// Belongs before SetBitmap, which builds the image list at m_sizeImage. After a later call the
// bitmap has to be set again.
void CToolBar::SetSizes(SIZE button, SIZE image) {
    m_sizeButton = button;
    m_sizeImage = image;
    if (m_images.GetSafeHandle())
        ImageList_SetIconSize(m_images, image.cx, image.cy); // a new size empties it
    if (m_hWnd)
        Invalidate();
}

// Starts a new list and drops the images added before, so a null bitmap leaves a valid empty list.
// The strip is cut into cells of the image width, numbered from the left as SetButtons counts
// them. The bitmap remains the caller's to delete.
BOOL CToolBar::SetBitmap(HBITMAP bitmap) {
    m_images.DeleteImageList();
    if (!m_images.Create(m_sizeImage.cx, m_sizeImage.cy, ILC_COLOR32 | ILC_MASK, 8, 8))
        return FALSE;
    if (!bitmap)
        return TRUE;
    return ImageList_AddMasked(m_images, bitmap, kToolBarMask) >= 0;
}

BOOL CToolBar::LoadBitmap(LPCSTR name) {
    HBITMAP bitmap = ::LoadBitmap(AfxGetResourceHandle(), name);
    if (!bitmap)
        return FALSE;
    const BOOL ok = SetBitmap(bitmap);
    ::DeleteObject(bitmap);
    return ok;
}

// Uses one name for both the button record and its bitmap. A record without a positive size fails
// before the bar changes; a bitmap failure comes after SetSizes, so the new sizes stay while the
// old buttons remain.
BOOL CToolBar::LoadToolBar(LPCSTR name) {
    AFX_TOOLBAR_LOOKUP lookup = g_toolBarLookup;
    if (!lookup)
        lookup = AfxReadToolBarResource;
    AFX_TOOLBAR_RESOURCE resource{0, 0, {}};
    if (!lookup || !lookup(AfxGetResourceHandle(), name, &resource) || resource.cx <= 0 || resource.cy <= 0)
        return FALSE;
    // The 7 extra pixels leave room for the edge and the shifted image of a pressed button: a 16 x
    // 15 image gives a 23 x 22 button.
    SetSizes(CSize(resource.cx + 7, resource.cy + 7), CSize(resource.cx, resource.cy));
    if (!LoadBitmap(name))
        return FALSE;
    return SetButtons(resource.ids.data(), static_cast<int>(resource.ids.size()));
}

// Replaces the whole row. Images are numbered over real buttons only, so a button, a separator and
// a button get images 0, -1 and 1. Null ids give count buttons with id 0, which SetButtonInfo can
// fill in.
BOOL CToolBar::SetButtons(const UINT* ids, int count) {
    m_buttons.clear();
    int image = 0;
    for (int i = 0; i < count; ++i) {
        const UINT id = ids ? ids[i] : 0;
        if (ids && id == ID_SEPARATOR)
            m_buttons.push_back(Button{0, TBBS_SEPARATOR, -1});
        else
            m_buttons.push_back(Button{id, TBBS_BUTTON, image++});
    }
    m_pressed = -1;
    if (m_hWnd) {
        Invalidate();
        // The items set the length of the bar, so a docked bar has its dock arrange the bars
        // again.
        if (m_pDockBar)
            m_pDockBar->LayoutBars();
    }
    return TRUE;
}

UINT CToolBar::GetItemID(int index) const {
    return index >= 0 && index < GetCount() ? m_buttons[static_cast<size_t>(index)].id : 0;
}

int CToolBar::CommandToIndex(UINT id) const {
    for (int i = 0; i < GetCount(); ++i)
        if (m_buttons[static_cast<size_t>(i)].id == id &&
            !(m_buttons[static_cast<size_t>(i)].style & TBBS_SEPARATOR))
            return i;
    return -1;
}

// Painting, hit testing, invalidation and sizing share this geometry, which keeps them in step. It
// gives one rectangle for each button, hidden ones included, so rects and m_buttons have the same
// indexes.
void CToolBar::Layout(BOOL horz, std::vector<CRect>* rects, CSize* size) const {
    rects->clear();
    CRect inside(0, 0, 0, 0);
    CalcInsideRect(inside, horz);
    // With inside at (6, 2, -2, -2), buttons of 23 x 22 and a row of button, separator, button,
    // along runs 6, 29, 37, 60. The size is then 60 + 2 = 62 by 22 + 2 + 2 = 26.
    int along = horz ? inside.left : inside.top;
    for (const Button& b : m_buttons) {
        const int extent =
            (b.style & TBBS_SEPARATOR) ? kSeparatorWidth : (horz ? m_sizeButton.cx : m_sizeButton.cy);
        if (horz)
            rects->push_back(CRect(along, inside.top, along + extent, inside.top + m_sizeButton.cy));
        else
            rects->push_back(CRect(inside.left, along, inside.left + m_sizeButton.cx, along + extent));
        // A hidden button has a rectangle but takes no room, so the next button starts at the same
        // place. Users of the rectangles must skip TBBS_HIDDEN themselves.
        along += (b.style & TBBS_HIDDEN) ? 0 : extent;
    }
    // inside started as an empty rectangle: its left/top are the leading borders, its
    // right/bottom minus the trailing ones.
    if (horz)
        *size = CSize(along - inside.right, m_sizeButton.cy + inside.top - inside.bottom);
    else
        *size = CSize(m_sizeButton.cx + inside.left - inside.right, along - inside.bottom);
}

CSize CToolBar::CalcFixedLayout(BOOL stretch, BOOL horz) {
    std::vector<CRect> rects;
    CSize size;
    Layout(horz, &rects, &size);
    if (stretch)
        (horz ? size.cx : size.cy) = 32767;
    m_rects = std::move(rects);
    return size;
}

void CToolBar::GetItemRect(int index, LPRECT rect) const {
    std::vector<CRect> rects;
    CSize size;
    Layout(IsHorz(), &rects, &size);
    *rect = index >= 0 && index < static_cast<int>(rects.size()) ? rects[static_cast<size_t>(index)]
                                                                 : CRect(0, 0, 0, 0);
}

UINT CToolBar::GetButtonStyle(int index) const {
    return index >= 0 && index < GetCount() ? m_buttons[static_cast<size_t>(index)].style : 0;
}

void CToolBar::SetButtonStyle(int index, UINT style) {
    if (index < 0 || index >= GetCount())
        return;
    Button& b = m_buttons[static_cast<size_t>(index)];
    // Update passes set the same styles repeatedly; leaving early saves a repaint each time.
    if (b.style == style)
        return;
    b.style = style;
    CRect rect;
    GetItemRect(index, &rect);
    if (m_hWnd)
        InvalidateRect(&rect);
}

void CToolBar::GetButtonInfo(int index, UINT& id, UINT& style, int& image) const {
    id = GetItemID(index);
    style = GetButtonStyle(index);
    image = index >= 0 && index < GetCount() ? m_buttons[static_cast<size_t>(index)].image : -1;
}

void CToolBar::SetButtonInfo(int index, UINT id, UINT style, int image) {
    if (index < 0 || index >= GetCount())
        return;
    m_buttons[static_cast<size_t>(index)] = Button{id, style, image};
    if (m_hWnd)
        Invalidate();
}

// Gives -1 over borders, separators and hidden buttons, which OnLButtonDown then treats as the bar
// itself. A disabled button still counts as a hit, so a click on it does not drag the bar.
int CToolBar::HitButton(CPoint p) const {
    std::vector<CRect> rects;
    CSize size;
    Layout(IsHorz(), &rects, &size);
    for (size_t i = 0; i < rects.size(); ++i) {
        const Button& b = m_buttons[i];
        if (!(b.style & (TBBS_SEPARATOR | TBBS_HIDDEN)) && rects[i].PtInRect(p))
            return static_cast<int>(i);
    }
    return -1;
}

void CToolBar::OnLButtonDown(UINT flags, CPoint p) {
    const int hit = HitButton(p);
    if (hit < 0) {
        CControlBar::OnLButtonDown(flags, p); // the bar itself: drag it
        return;
    }
    if (m_buttons[static_cast<size_t>(hit)].style & TBBS_DISABLED)
        return;
    m_pressed = hit;
    m_pressedInside = true;
    SetButtonStyle(hit, GetButtonStyle(hit) | TBBS_PRESSED);
    // Capture brings the release here even when the mouse has left the bar; without it the button
    // could stay sunken.
    SetCapture();
}

void CToolBar::OnMouseMove(UINT flags, CPoint p) {
    if (m_pressed < 0) {
        CControlBar::OnMouseMove(flags, p);
        return;
    }
    // Only crossing the edge of the pressed button changes its style; the other buttons do not
    // react while m_pressed is set.
    const bool inside = HitButton(p) == m_pressed;
    if (inside != m_pressedInside) {
        m_pressedInside = inside;
        const UINT style = GetButtonStyle(m_pressed);
        SetButtonStyle(m_pressed, inside ? style | TBBS_PRESSED : style & ~TBBS_PRESSED);
    }
}

void CToolBar::OnLButtonUp(UINT flags, CPoint p) {
    if (m_pressed < 0) {
        CControlBar::OnLButtonUp(flags, p);
        return;
    }
    const int button = m_pressed;
    const bool chosen = HitButton(p) == button;
    // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once; OnCaptureChanged then
    // finds no press to cancel.
    m_pressed = -1;
    SetButtonStyle(button, GetButtonStyle(button) & ~TBBS_PRESSED);
    if (GetCapture() == this)
        ::ReleaseCapture();
    if (!chosen)
        return;
    // The id is copied first because the command handler may rebuild m_buttons.
    const UINT id = m_buttons[static_cast<size_t>(button)].id;
    // The dock site is preferred, then the owner, then the parent. The bar's handle in lParam
    // makes CWnd::OnCommand treat the command as coming from a control.
    CWnd* target = m_pDockSite ? static_cast<CWnd*>(m_pDockSite) : GetOwner() ? GetOwner() : GetParent();
    if (target)
        target->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(m_hWnd));
}

void CToolBar::OnCaptureChanged(CWnd* wnd) {
    // Losing the capture to another window, or to none, cancels the press without sending a
    // command.
    if (m_pressed >= 0 && wnd != this) {
        SetButtonStyle(m_pressed, GetButtonStyle(m_pressed) & ~TBBS_PRESSED);
        m_pressed = -1;
    }
    CControlBar::OnCaptureChanged(wnd);
}

void CToolBar::OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) {
    CToolCmdUI state;
    state.bar = this;
    state.m_pOther = this;
    state.m_nIndexMax = static_cast<UINT>(GetCount());
    for (state.m_nIndex = 0; state.m_nIndex < state.m_nIndexMax; ++state.m_nIndex) {
        const Button& b = m_buttons[state.m_nIndex];
        if (b.style & TBBS_SEPARATOR)
            continue;
        state.m_nID = b.id;
        // The bar itself may handle its commands before the frame.
        if (CWnd::OnCmdMsg(state.m_nID, CN_UPDATE_COMMAND_UI, &state, nullptr))
            continue;
        // The target is asked only if the bar has no handler of its own. Enable and SetCheck calls
        // made on the way reach CToolCmdUI, which changes the button at m_nIndex.
        state.DoUpdate(target, disableIfNoHandler);
    }
}

void CToolBar::DoPaint(CDC* dc) {
    CControlBar::DoPaint(dc);
    std::vector<CRect> rects;
    CSize size;
    const BOOL horz = IsHorz();
    Layout(horz, &rects, &size);
    const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT);
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
    for (size_t i = 0; i < rects.size(); ++i) {
        const Button& b = m_buttons[i];
        const CRect& r = rects[i];
        if (b.style & TBBS_HIDDEN)
            continue;
        if (b.style & TBBS_SEPARATOR) {
            if (horz)
                dc->Draw3dRect(r.left + r.Width() / 2 - 1, r.top + 2, 2, r.Height() - 4, shadow, light);
            else
                dc->Draw3dRect(r.left + 2, r.top + r.Height() / 2 - 1, r.Width() - 4, 2, shadow, light);
            continue;
        }
        // Pressed and checked buttons share the sunken edge and an image moved one pixel right and
        // down. For a 23-pixel button and a 16-pixel image, x is r.left + 3 when up and r.left + 4
        // when down.
        const bool down = (b.style & (TBBS_PRESSED | TBBS_CHECKED)) != 0;
        if (b.style & TBBS_CHECKED)
            dc->FillSolidRect(&r, GetSysColor(COLOR_3DLIGHT));
        if (down)
            dc->Draw3dRect(&r, shadow, light);
        const int x = r.left + (r.Width() - m_sizeImage.cx) / 2 + (down ? 1 : 0);
        const int y = r.top + (r.Height() - m_sizeImage.cy) / 2 + (down ? 1 : 0);
        // The separate list of disabled images uses the same indexes as m_images. Without it, the
        // normal image is blended half and half with the button face colour.
        if (b.image >= 0 && (b.style & TBBS_DISABLED) && m_pDisabledImages &&
            m_pDisabledImages->GetSafeHandle()) {
            m_pDisabledImages->Draw(dc, b.image, CPoint(x, y), ILD_TRANSPARENT);
        } else if (b.image >= 0 && m_images.GetSafeHandle()) {
            if (b.style & TBBS_DISABLED)
                m_images.DrawEx(dc, b.image, CPoint(x, y), CSize(0, 0), CLR_NONE, GetSysColor(COLOR_BTNFACE),
                                ILD_TRANSPARENT | ILD_BLEND50);
            else
                m_images.Draw(dc, b.image, CPoint(x, y), ILD_TRANSPARENT);
        }
    }
}

// CStatusBar

IMPLEMENT_DYNAMIC(CStatusBar, CControlBar)

BEGIN_MESSAGE_MAP(CStatusBar, CControlBar)
ON_WM_SIZE()
ON_MESSAGE(WM_SETTEXT, OnSetText)
ON_MESSAGE(WM_GETTEXT, OnGetText)
ON_MESSAGE(WM_GETTEXTLENGTH, OnGetTextLength)
ON_MESSAGE(WM_NCHITTEST, OnNcHitTest)
ON_MESSAGE(WM_NCLBUTTONDOWN, OnNcLButtonDown)
END_MESSAGE_MAP()

namespace {
constexpr int kGrip = 14;
} // namespace

// Worked out on each call, so layout, painting and hit testing follow when the root window is
// maximized or loses its sizing border.
bool CStatusBar::HasGrip() const {
    HWND frame = ::GetAncestor(m_hWnd, GA_ROOT);
    return frame && (::GetWindowLongPtr(frame, GWL_STYLE) & WS_THICKFRAME) && !::IsZoomed(frame);
}

LRESULT CStatusBar::OnNcHitTest(WPARAM, LPARAM lParam) {
    CRect r;
    GetWindowRect(&r);
    const CPoint p(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    // The point is in screen coordinates, hence the window rectangle above. For a bar ending at
    // (800, 600) the grip begins at (786, 586). Windows passes the returned code on as wParam of
    // WM_NCLBUTTONDOWN.
    if (HasGrip() && p.x >= r.right - kGrip && p.y >= r.bottom - kGrip)
        return HTBOTTOMRIGHT;
    return Default();
}

// The size command goes to the root window, since the frame has to change and not the bar.
// HTBOTTOMRIGHT - HTLEFT + 1 is 17 - 10 + 1 = 8, the direction code for the lower right corner
// that SC_SIZE expects.
LRESULT CStatusBar::OnNcLButtonDown(WPARAM wParam, LPARAM lParam) {
    // The grip sizes the frame.
    if (wParam == HTBOTTOMRIGHT)
        return ::SendMessage(::GetAncestor(m_hWnd, GA_ROOT), WM_SYSCOMMAND,
                             SC_SIZE + (HTBOTTOMRIGHT - HTLEFT + 1), lParam);
    return Default();
}

CStatusBar::CStatusBar() {
    SetBorders(0, 2, 0, 0);
}

BOOL CStatusBar::Create(CWnd* parent, DWORD style, UINT id) {
    return CreateEx(parent, 0, style, id);
}

BOOL CStatusBar::CreateEx(CWnd* parent, DWORD, DWORD style, UINT id) {
    if (!CreateBar(nullptr, style, parent, id))
        return FALSE;
    // TextWidth measures with this font, so SetIndicators belongs after a successful create.
    m_font.CreateStockObject(DEFAULT_GUI_FONT);
    return TRUE;
}

int CStatusBar::TextWidth(LPCSTR text) const {
    CClientDC dc(const_cast<CStatusBar*>(this));
    CFont* old = dc.SelectObject(const_cast<CFont*>(&m_font));
    const int width = dc.GetTextExtent(text, static_cast<int>(std::strlen(text))).cx;
    dc.SelectObject(old);
    return width;
}

// A pane takes its text from the string resource or else from the key names, and its width from
// that first text; SetPaneText does not widen it later. A separator in first place becomes the
// borderless stretching pane, while a later one keeps a text width of 0.
BOOL CStatusBar::SetIndicators(const UINT* ids, int count) {
    m_panes.clear();
    for (int i = 0; i < count; ++i) {
        Pane pane{ids ? ids[i] : 0, SBPS_NORMAL, 0, CString()};
        if (pane.id != ID_SEPARATOR) {
            if (!pane.text.LoadString(pane.id)) {
                // The standard key indicators have texts of their own.
                static const char* const keys[] = {"CAP", "NUM", "SCRL", "OVR", "REC"};
                // The table is indexed by the distance from ID_INDICATOR_CAPS, so its order must
                // follow those ids. Another id without a string resource gets an empty text.
                if (pane.id >= ID_INDICATOR_CAPS && pane.id <= ID_INDICATOR_REC)
                    pane.text = keys[pane.id - ID_INDICATOR_CAPS];
            }
            pane.width = TextWidth(pane.text);
        } else if (i == 0) {
            pane.style = SBPS_NOBORDERS | SBPS_STRETCH;
        }
        m_panes.push_back(pane);
    }
    Invalidate();
    return TRUE;
}

UINT CStatusBar::GetItemID(int index) const {
    return index >= 0 && index < GetCount() ? m_panes[static_cast<size_t>(index)].id : 0;
}

int CStatusBar::CommandToIndex(UINT id) const {
    for (int i = 0; i < GetCount(); ++i)
        if (m_panes[static_cast<size_t>(i)].id == id)
            return i;
    return -1;
}

std::vector<CRect> CStatusBar::PaneRects() const {
    // Panes run from the right edge leftwards at their widths; the stretching pane takes the rest.
    CRect client;
    GetClientRect(&client);
    const int padding = 6;
    const int gap = 2;
    // Sums width + 6 + 2 over the panes that do not stretch. In a client 400 wide, a stretching
    // pane and two of width 30 give fixed = 76, so the first gets 400 - 76 - 4 = 320, or 306
    // beside a grip. Without a grip the panes lie at 2 to 322, 324 to 360 and 362 to 398.
    int fixed = 0;
    for (const Pane& p : m_panes)
        if (!(p.style & SBPS_STRETCH))
            fixed += p.width + padding + gap;
    std::vector<CRect> rects;
    int x = client.left + gap;
    const int top = client.top + m_cyTopBorder;
    for (const Pane& p : m_panes) {
        int width = p.width + padding;
        if (p.style & SBPS_STRETCH)
            width = std::max<int>(0, client.Width() - fixed - 2 * gap - (HasGrip() ? kGrip : 0));
        rects.push_back(CRect(x, top, x + width, client.bottom));
        x += width + gap;
    }
    return rects;
}

void CStatusBar::GetItemRect(int index, LPRECT rect) const {
    const auto rects = PaneRects();
    *rect = index >= 0 && index < static_cast<int>(rects.size()) ? rects[static_cast<size_t>(index)]
                                                                 : CRect(0, 0, 0, 0);
}

// Null counts as empty text. An unchanged text succeeds without a repaint, and with update FALSE
// the new text waits for the next paint.
BOOL CStatusBar::SetPaneText(int index, LPCSTR text, BOOL update) {
    if (index < 0 || index >= GetCount())
        return FALSE;
    Pane& pane = m_panes[static_cast<size_t>(index)];
    const CString value = text ? text : "";
    if (pane.text == value)
        return TRUE;
    pane.text = value;
    if (update && m_hWnd) {
        CRect rect;
        GetItemRect(index, &rect);
        InvalidateRect(&rect);
    }
    return TRUE;
}

CString CStatusBar::GetPaneText(int index) const {
    return index >= 0 && index < GetCount() ? m_panes[static_cast<size_t>(index)].text : CString();
}

// The width is that of the text alone, as PaneRects adds the padding; a negative one becomes 0.
// The whole bar is repainted because the other panes may move.
void CStatusBar::SetPaneInfo(int index, UINT id, UINT style, int width) {
    if (index < 0 || index >= GetCount())
        return;
    Pane& pane = m_panes[static_cast<size_t>(index)];
    pane.id = id;
    pane.style = style;
    pane.width = std::max(width, 0);
    if (m_hWnd)
        Invalidate();
}

void CStatusBar::GetPaneInfo(int index, UINT& id, UINT& style, int& width) const {
    id = GetItemID(index);
    style = GetPaneStyle(index);
    width = index >= 0 && index < GetCount() ? m_panes[static_cast<size_t>(index)].width : 0;
}

UINT CStatusBar::GetPaneStyle(int index) const {
    return index >= 0 && index < GetCount() ? m_panes[static_cast<size_t>(index)].style : 0;
}

void CStatusBar::SetPaneStyle(int index, UINT style) {
    if (index < 0 || index >= GetCount() || m_panes[static_cast<size_t>(index)].style == style)
        return;
    m_panes[static_cast<size_t>(index)].style = style;
    if (m_hWnd)
        Invalidate();
}

CSize CStatusBar::CalcFixedLayout(BOOL stretch, BOOL horz) {
    TEXTMETRIC tm{};
    {
        CClientDC dc(this);
        CFont* old = dc.SelectObject(&m_font);
        dc.GetTextMetrics(&tm);
        dc.SelectObject(old);
    }
    // A tmHeight of 13 with a top border of 2 and no bottom border gives 19 + 2 = 21; a tmHeight
    // of 11 gives 17, raised to 18 before the borders are added.
    const int height = std::max<int>(tm.tmHeight + 6, 18) + m_cyTopBorder + m_cyBottomBorder;
    return CSize(stretch ? 32767 : 0, height);
}

void CStatusBar::OnSize(UINT type, int cx, int cy) {
    CControlBar::OnSize(type, cx, cy);
    // The stretching pane and the grip move with the width, so painting only the newly exposed
    // strip would leave old pixels behind.
    Invalidate();
}

// The window text is the first pane's text (the frame's messages go there).
LRESULT CStatusBar::OnSetText(WPARAM, LPARAM lParam) {
    // The text goes to the first ID_SEPARATOR pane wherever it stands, and to pane 0 only if there
    // is none.
    const int index = CommandToIndex(ID_SEPARATOR);
    return SetPaneText(index >= 0 ? index : 0, reinterpret_cast<LPCSTR>(lParam));
}

LRESULT CStatusBar::OnGetText(WPARAM wParam, LPARAM lParam) {
    const int index = CommandToIndex(ID_SEPARATOR);
    const CString text = GetPaneText(index >= 0 ? index : 0);
    auto* buffer = reinterpret_cast<LPSTR>(lParam);
    if (!buffer || wParam == 0)
        return 0;
    // wParam counts the terminator too: for the text Ready and a size of 5, four characters are
    // copied, the zero goes to buffer[4] and 4 is returned.
    const int n = std::min<int>(text.GetLength(), static_cast<int>(wParam) - 1);
    std::memcpy(buffer, text.GetString(), static_cast<size_t>(n));
    buffer[n] = '\0';
    return n;
}

LRESULT CStatusBar::OnGetTextLength(WPARAM, LPARAM) {
    const int index = CommandToIndex(ID_SEPARATOR);
    return GetPaneText(index >= 0 ? index : 0).GetLength();
}

void CStatusBar::OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) {
    CStatusCmdUI state;
    state.bar = this;
    state.m_pOther = this;
    state.m_nIndexMax = static_cast<UINT>(GetCount());
    for (state.m_nIndex = 0; state.m_nIndex < state.m_nIndexMax; ++state.m_nIndex) {
        state.m_nID = m_panes[state.m_nIndex].id;
        if (state.m_nID == ID_SEPARATOR)
            continue;
        // Panes without a handler keep their state.
        state.DoUpdate(target, FALSE);
    }
    (void)disableIfNoHandler;
}

void CStatusBar::DoPaint(CDC* dc) {
    CControlBar::DoPaint(dc);
    CFont* old = dc->SelectObject(&m_font);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(GetSysColor(COLOR_BTNTEXT));
    const auto rects = PaneRects();
    for (size_t i = 0; i < rects.size(); ++i) {
        const Pane& pane = m_panes[i];
        CRect r = rects[i];
        if (!(pane.style & SBPS_NOBORDERS)) {
            const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT);
            const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
            if (pane.style & SBPS_POPOUT)
                dc->Draw3dRect(&r, light, shadow);
            else
                dc->Draw3dRect(&r, shadow, light);
        }
        // Tested after the border is drawn, so a disabled pane loses its text but keeps its frame.
        if (pane.style & SBPS_DISABLED)
            continue;
        r.DeflateRect(3, 1);
        dc->DrawText(pane.text, &r, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
    if (HasGrip()) {
        CRect client;
        GetClientRect(&client);
        RECT grip{client.right - kGrip, client.bottom - kGrip, client.right, client.bottom};
        ::DrawFrameControl(dc->m_hDC, &grip, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
    }
    dc->SelectObject(old);
}
