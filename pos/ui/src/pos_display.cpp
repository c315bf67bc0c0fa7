// The display settings page and its text-region window.
#include "pos_internal.h"

#include "engine/app_object.h"
#include "engine/config_owner.h"
#include "pos/pos_app.h"

#include "platform/win32/codepage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {
// The region window's client area: the 352 x 288 reference picture with a 2-pixel margin for the
// handles on every side.
constexpr int kRegionWidth = 356, kRegionHeight = 292;
// Faces the display layer draws with, written here in UTF-8 and listed in the program's code page;
// the GUI font's face is added in front.
const char* const kFaces[] = {"Arial", "宋体", "黑体", "WenQuanYi Micro Hei"};
} // namespace

// ---- region window ----

BEGIN_MESSAGE_MAP(CDlgPOSRegion, CDialog)
ON_WM_DESTROY()
ON_WM_MOVE()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

CRect CDlgPOSRegion::Bounds() const {
    // Both drag routines clamp to this fixed area, not to the real client size, so the window has
    // to be placed at exactly this size.
    return CRect(0, 0, kRegionWidth, kRegionHeight);
}

// Handles are 4 x 4 squares just outside the region: 0 to 3 are top left, bottom left, top right
// and bottom right, 4 to 7 the middles of the left, top, right and bottom sides. ResizeRegion
// decides from these numbers which edges move, so both must change together. For a region 100,50
// to 200,150, my is 100 and handle 4 is 96,98 to 100,102.
CRect CDlgPOSRegion::Handle(int index) const {
    const CRect& r = m_region;
    const int my = (r.top + r.bottom) / 2, mx = (r.left + r.right) / 2;
    switch (index) {
    case 0:
        return CRect(r.left - 4, r.top - 4, r.left, r.top);
    case 1:
        return CRect(r.left - 4, r.bottom, r.left, r.bottom + 4);
    case 2:
        return CRect(r.right, r.top - 4, r.right + 4, r.top);
    case 3:
        return CRect(r.right, r.bottom, r.right + 4, r.bottom + 4);
    case 4:
        return CRect(r.left - 4, my - 2, r.left, my + 2);
    case 5:
        return CRect(mx - 2, r.top - 4, mx + 2, r.top);
    case 6:
        return CRect(r.right, my - 2, r.right + 4, my + 2);
    default:
        return CRect(mx - 2, r.bottom, mx + 2, r.bottom + 4);
    }
}

// Gives the first handle under the point, or -1, which lets the button handler try a move instead.
int CDlgPOSRegion::HitHandle(CPoint p) const {
    for (int i = 0; i < 8; ++i)
        if (Handle(i).PtInRect(p))
            return i;
    return -1;
}

// Shifts the region without changing its size and stops it at the window's edges. With a width of
// 50 the left edge can reach 356 - 50 = 306, so a region at 300 dragged by 10 ends at 306. The
// inner max keeps the upper limit from going below 0 when the region is wider or taller than the
// window.
void CDlgPOSRegion::MoveRegion(int dx, int dy) {
    const CRect b = Bounds();
    const int w = m_region.Width(), h = m_region.Height();
    int left =
        std::clamp(static_cast<int>(m_region.left) + dx, 0, std::max(0, static_cast<int>(b.right) - w));
    int top = std::clamp(static_cast<int>(m_region.top) + dy, 0, std::max(0, static_cast<int>(b.bottom) - h));
    m_region = CRect(left, top, left + w, top + h);
}

// Moves the edges the handle belongs to and leaves the opposite ones alone; a corner moves two. An
// edge stops 16 pixels before its opposite, so the region cannot turn inside out: with left 100
// and right 120, a drag of 10 to the right stops left at 104.
void CDlgPOSRegion::ResizeRegion(int handle, int dx, int dy) {
    const CRect b = Bounds();
    CRect& r = m_region;
    const bool left = handle == 0 || handle == 1 || handle == 4;
    const bool right = handle == 2 || handle == 3 || handle == 6;
    const bool top = handle == 0 || handle == 2 || handle == 5;
    const bool bottom = handle == 1 || handle == 3 || handle == 7;
    if (left)
        r.left = std::clamp(static_cast<int>(r.left) + dx, 0, static_cast<int>(r.right) - 16);
    if (right)
        r.right = std::clamp(static_cast<int>(r.right) + dx, static_cast<int>(r.left) + 16,
                             static_cast<int>(b.right));
    if (top)
        r.top = std::clamp(static_cast<int>(r.top) + dy, 0, static_cast<int>(r.bottom) - 16);
    if (bottom)
        r.bottom = std::clamp(static_cast<int>(r.bottom) + dy, static_cast<int>(r.top) + 16,
                              static_cast<int>(b.bottom));
}

// Reports the background as done: the player or OnPaint fills the whole window, and an erase in
// between would flicker.
BOOL CDlgPOSRegion::OnEraseBkgnd(CDC*) {
    return TRUE;
}

BOOL CDlgPOSRegion::OnInitDialog() {
    CDialog::OnInitDialog();
    // A device of -1 leaves the video closed, and OnPaint then draws the overlay on a dark ground.
    if (m_nDevice >= 0)
        m_video.Open(m_nDevice, 0, m_hWnd, &CDlgPOSRegion::Draw, this);
    return TRUE;
}

void CDlgPOSRegion::OnDestroy() {
    // Closed before the window goes, because the player's draw callback uses this object and its
    // window.
    m_video.Close();
    CDialog::OnDestroy();
}

void CDlgPOSRegion::OnMove(int, int) {
    // The player is told when the window reaches another monitor, so that it draws on the right
    // display device.
    m_video.SelectMonitor(m_hWnd);
}

// On the player's display thread for every picture; the region and look change with the next one.
void CALLBACK CDlgPOSRegion::Draw(LONG, HDC dc, void* user) {
    auto* window = static_cast<CDlgPOSRegion*>(user);
    if (!window || !dc)
        return;
    CDC cdc;
    // The DC belongs to the player. Detach takes it back out of the wrapper, whose destructor
    // would otherwise delete it.
    cdc.Attach(dc);
    window->DrawOverlay(cdc);
    cdc.Detach();
}

void CDlgPOSRegion::OnPaint() {
    CPaintDC dc(this);
    // With video the player paints the picture and the overlay.
    if (m_video.IsOpen())
        return;
    CRect c;
    GetClientRect(&c);
    dc.FillSolidRect(&c, RGB(10, 10, 10));
    DrawOverlay(dc);
}

void CDlgPOSRegion::DrawOverlay(CDC& dc) {
    for (int i = 0; i < 8; ++i)
        dc.FillSolidRect(Handle(i), RGB(0, 0, 255));
    if (!m_region.IsRectEmpty()) {
        CPen pen(PS_SOLID, 1, RGB(0, 255, 0));
        // The old pen goes back before the new one is destroyed, as GDI does not delete an object
        // that is still selected; the font below follows the same rule.
        CPen* old = dc.SelectObject(&pen);
        dc.MoveTo(m_region.left, m_region.top);
        dc.LineTo(m_region.right, m_region.top);
        dc.LineTo(m_region.right, m_region.bottom);
        dc.LineTo(m_region.left, m_region.bottom);
        dc.LineTo(m_region.left, m_region.top);
        dc.SelectObject(old);
    }
    CFont font;
    // The sample text scales with the region: the height is 292 * 16 / 288 = 16, and a region 352
    // wide gives a character width of 8, one 176 wide gives 4. Below 44 pixels the width becomes
    // 0, which lets GDI choose it. The face name may fill its 32 bytes without a terminator, hence
    // the bounded copy.
    font.CreateFont(kRegionHeight * 16 / 288, m_region.Width() * 8 / 352, 0, 0, m_settings.Bold ? 700 : 400,
                    0, 0, 0, 0, 0, 0, 0, FF_SWISS,
                    std::string(m_settings.Font, strnlen(m_settings.Font, 32)).c_str());
    CFont* oldFont = dc.SelectObject(&font);
    dc.SetBkMode(TRANSPARENT);
    // The mask keeps a stored colour number within the 16 choices the page offers.
    dc.SetTextColor(g_PosColors[m_settings.FontColor & 15]);
    CRect text = m_region;
    dc.DrawText(PosStr(7023), &text, DT_LEFT | DT_TOP | DT_WORDBREAK);
    dc.SelectObject(oldFont);
}

void CDlgPOSRegion::OnLButtonDown(UINT, CPoint p) {
    m_handle = HitHandle(p);
    m_last = p;
    if (m_handle >= 0) {
        m_resizing = true;
        // Capture keeps the moves and the button release coming here when the pointer leaves the
        // window during a resize.
        SetCapture();
    } else if (m_region.PtInRect(p)) {
        m_moving = true;
    }
}

void CDlgPOSRegion::OnMouseMove(UINT, CPoint p) {
    if (!m_moving && !m_resizing)
        return;
    // The step is measured from the last message, not from the start of the drag. Movement that
    // the clamping swallowed is not made up later, so the region turns back as soon as the pointer
    // does.
    const int dx = p.x - m_last.x, dy = p.y - m_last.y;
    m_last = p;
    if (m_moving)
        MoveRegion(dx, dy);
    else
        ResizeRegion(m_handle, dx, dy);
    Invalidate();
}

void CDlgPOSRegion::OnLButtonUp(UINT, CPoint) {
    if (m_resizing)
        ReleaseCapture();
    m_moving = m_resizing = false;
    m_handle = -1;
}

// ---- display page ----

BEGIN_MESSAGE_MAP(CDlgPOSDisplay, CDialog)
ON_WM_CTLCOLOR()
ON_MESSAGE(WM_SLIDER_MOVING, OnOpacityMoved)
ON_MESSAGE(WM_SLIDER_MOVED, OnOpacityMoved)
END_MESSAGE_MAP()

BOOL CDlgPOSDisplay::OnInitDialog() {
    CDialog::OnInitDialog();
    m_brush.CreateSolidBrush(RGB(199, 199, 201));
    m_font.SubclassDlgItem(1709, this);
    m_colour.SubclassDlgItem(1220, this);
    m_bold.SubclassDlgItem(1461, this);
    PosSkinButton(m_buttons[0], this, 1712);
    PosSkinButton(m_buttons[1], this, 1711);
    CRect r;
    // Button 0's place in the template is the anchor and is read before the button moves. Both
    // buttons become 76 x 24 and sit against its right edge, 78 pixels apart, which leaves a gap
    // of 2.
    m_buttons[0].GetWindowRect(&r);
    ScreenToClient(&r);
    m_buttons[0].MoveWindow(r.right - 76, r.bottom - 24, 76, 24);
    m_buttons[1].MoveWindow(r.right - 76 - 78, r.bottom - 24, 76, 24);

    // Zeroed so that a missing GUI font name reads as empty; the list then gets the fixed faces
    // alone and SelectFont(system) selects nothing.
    char system[32] = {};
    GetGuiFontName(system);
    if (system[0])
        m_font.AddString(system);
    for (const char* utf8 : kFaces) {
        const std::string face = win32::Utf8ToGbk(utf8);
        // The GUI font may be one of the fixed faces, so a name already in the list is not added
        // twice.
        if (m_font.FindStringExact(-1, face.c_str()) < 0)
            m_font.AddString(face.c_str());
    }
    m_background.SubclassDlgItem(1221, this);
    for (int i = 0; i < 16; ++i) {
        // The colour number is stored as item data, but saving uses the selected index itself.
        // Both lists must therefore keep their entries in the order added here.
        m_colour.SetItemData(m_colour.AddString(PosStr(7000 + i)), static_cast<DWORD_PTR>(i));
        m_background.SetItemData(m_background.AddString(PosStr(7000 + i)), static_cast<DWORD_PTR>(i));
    }
    m_opacity.SubclassDlgItem(1063, this);
    // The range matches the BYTE that Transparence is stored in.
    m_opacity.SetRange(0, 255);

    CRect frame;
    GetDlgItem(1710)->GetWindowRect(&frame);
    ScreenToClient(&frame);
    // The frame takes the region window's size, so no strip of it shows below the picture.
    GetDlgItem(1710)->MoveWindow(frame.left, frame.top, kRegionWidth, kRegionHeight);
    // The region window works on its own copy of the settings. It is filled before Create because
    // drawing may start as soon as the window exists.
    m_region.m_settings = m_settings;
    // The region is set over live video of the first camera in use.
    m_region.m_nDevice = -1;
    // Stops at the first device that is used and not disabled; with none the number stays -1 and
    // the window shows no video.
    for (LONG d = 0; d < 64 && m_region.m_nDevice < 0; ++d) {
        const NvrDevRecord dev = ConfigOwner().Device(d);
        if (dev.IsUsed && !dev.IsDisabled)
            m_region.m_nDevice = d;
    }
    // Create runs the region window's OnInitDialog, which opens the video, so the device must be
    // known by now.
    m_region.Create(this);
    // Above the frame it replaces: the live picture is shown only where no sibling covers the
    // window, and without it the drag's drawings would pile up over the page.
    m_region.SetWindowPos(&CWnd::wndTop, frame.left, frame.top, kRegionWidth, kRegionHeight, SWP_SHOWWINDOW);
    // Store writes 1 after Save and 2 after Defaults; both count as stored settings here, while 0
    // brings up the built-in look.
    if (m_settings.Used) {
        SelectFont(m_settings.Font);
        m_colour.SetCurSel(m_settings.FontColor & 15);
        m_background.SetCurSel(m_settings.BKColor & 15);
        SetOpacity(m_settings.Transparence);
        m_bold.SetCheck(m_settings.Bold ? BST_CHECKED : BST_UNCHECKED);
        m_region.m_region = CRect(m_settings.RegionLeft, m_settings.RegionTop, m_settings.RegionRight,
                                  m_settings.RegionBottom);
    } else {
        SelectFont(system);
        m_colour.SetCurSel(0);
        m_background.SetCurSel(15);
        SetOpacity(255);
        // The lower half of the window: 1,146 to 353,289, which is 352 wide and so gives the
        // sample text its full character width of 8.
        m_region.m_region = CRect(1, kRegionHeight / 2, kRegionWidth - 3, kRegionHeight - 3);
    }
    return TRUE;
}

// The opacity as the slider holds it and as its text shows it, in whole per cent.
void CDlgPOSDisplay::SetOpacity(int value) {
    m_opacity.SetPos(value);
    // The handler is called directly so that the percentage text follows a position set from code
    // as well as a drag.
    OnOpacityMoved(1063, value);
}

LRESULT CDlgPOSDisplay::OnOpacityMoved(WPARAM, LPARAM position) {
    CString text;
    // Whole-number division rounds down: 255 gives 100%, 254 gives 99% and 128 gives 50%.
    text.Format("%d%%", static_cast<int>(position) * 100 / 255);
    SetDlgItemText(1713, text);
    return 0;
}

// Selects the first entry that begins with the given name, ignoring case, so a list entry longer
// than the name matches too. An empty or unknown name leaves nothing selected.
void CDlgPOSDisplay::SelectFont(const char* face) {
    m_font.SetCurSel(-1);
    const std::string wanted(face, strnlen(face, 32));
    for (int i = 0; i < m_font.GetCount() && !wanted.empty(); ++i) {
        CString text;
        m_font.GetLBText(i, text);
        if (strncasecmp(text, wanted.c_str(), wanted.size()) == 0) {
            m_font.SetCurSel(i);
            return;
        }
    }
}

// Used tells how the settings came about: 1 from Save, 2 from Defaults. The region window takes
// the new look before the write, so it shows the look even when the write is refused and the
// operator gets the message.
void CDlgPOSDisplay::Store(LONG used) {
    m_region.m_settings = m_settings;
    m_settings.Used = used;
    // Memory takes the settings only when the database did.
    const bool written = ConfigOwner().SetPosDisplay(m_settings) == ConfigStatus::Ok;
    if (!written)
        PosAsk(7075);
    std::printf("CDlgPOSDisplay %s region %d,%d,%d,%d\n", written ? "stored" : "not stored",
                static_cast<int>(m_settings.RegionLeft), static_cast<int>(m_settings.RegionTop),
                static_cast<int>(m_settings.RegionRight), static_cast<int>(m_settings.RegionBottom));
    std::fflush(stdout);
    m_region.Invalidate();
}

void CDlgPOSDisplay::OnSave() {
    // Cleared first so that no bytes of a longer old name stay behind the new one and the copy
    // below ends in a zero. With no face selected the stored name is empty.
    std::memset(m_settings.Font, 0, sizeof m_settings.Font);
    const int sel = m_font.GetCurSel();
    if (sel >= 0) {
        CString face;
        m_font.GetLBText(sel, face);
        std::strncpy(m_settings.Font, face, sizeof m_settings.Font - 1);
    }
    // An empty selection is -1, which the max turns into colour 0 before the cast to BYTE.
    m_settings.FontColor = static_cast<BYTE>(std::max(0, m_colour.GetCurSel()));
    m_settings.Bold = m_bold.GetCheck() == BST_CHECKED ? 1 : 0;
    m_settings.BKColor = static_cast<BYTE>(std::max(0, m_background.GetCurSel()));
    m_settings.Transparence = static_cast<BYTE>(m_opacity.GetPos());
    const CRect& r = m_region.m_region;
    m_settings.RegionLeft = r.left;
    m_settings.RegionTop = r.top;
    m_settings.RegionRight = r.right;
    m_settings.RegionBottom = r.bottom;
    Store(1);
}

void CDlgPOSDisplay::OnDefaults() {
    CRect work(0, 0, kRegionWidth, kRegionHeight);
    // Keeps the lower half: 292 / 2 = 146, so the rectangle becomes 0,146 to 356,292.
    work.top += work.Height() / 2;
    m_region.m_region = CRect(work.left + 1, work.top, work.right - 3, work.bottom - 3);
    char system[32] = {};
    GetGuiFontName(system);
    SelectFont(system);
    m_colour.SetCurSel(0);
    m_background.SetCurSel(15);
    SetOpacity(255);
    m_bold.SetCheck(BST_UNCHECKED);
    // Copies the whole field, zeros after the name included, so Font must not be larger than the
    // 32-byte buffer.
    std::memcpy(m_settings.Font, system, sizeof m_settings.Font);
    m_settings.FontColor = 0;
    // The controls were set above, so background and opacity are read back from them rather than
    // written twice.
    m_settings.BKColor = static_cast<BYTE>(m_background.GetCurSel());
    m_settings.Bold = 0;
    m_settings.Transparence = static_cast<BYTE>(m_opacity.GetPos());
    m_settings.RegionLeft = work.left;
    m_settings.RegionTop = work.top;
    m_settings.RegionRight = work.right;
    m_settings.RegionBottom = work.bottom;
    Store(2);
}

BOOL CDlgPOSDisplay::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    if (code == BN_CLICKED && id == 1711) {
        OnSave();
        return TRUE;
    }
    if (code == BN_CLICKED && id == 1712) {
        OnDefaults();
        return TRUE;
    }
    // The region window shows a change of the look at once; nothing is stored before Save.
    if ((code == CBN_SELCHANGE && (id == 1709 || id == 1220)) || (code == BN_CLICKED && id == 1461)) {
        // This is the region window's copy; m_settings keeps its values until Save. Background and
        // opacity changes are not handled here because DrawOverlay uses neither.
        POS_DISPLAY& s = m_region.m_settings;
        if (m_font.GetCurSel() >= 0) {
            CString face;
            m_font.GetLBText(m_font.GetCurSel(), face);
            std::memset(s.Font, 0, sizeof s.Font);
            std::strncpy(s.Font, face, sizeof s.Font - 1);
        }
        s.FontColor = static_cast<BYTE>(std::max(0, m_colour.GetCurSel()));
        s.Bold = m_bold.GetCheck() == BST_CHECKED ? 1 : 0;
        m_region.Invalidate();
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

BOOL CDlgPOSDisplay::PreTranslateMessage(MSG* msg) {
    return PosSwallowInput(msg) || CDialog::PreTranslateMessage(msg);
}

HBRUSH CDlgPOSDisplay::OnCtlColor(CDC* dc, CWnd*, UINT) {
    return PosCtlBrush(dc, m_brush);
}
