/*
 * Holds the base for editable shapes and a tool bar window with alignment commands. A shape keeps
 * its end points and drawing attributes, and owns the region that its hit test uses. The alignment
 * window draws its button pictures in memory, turns them into image lists, and starts with its
 * buttons disabled. AlignButtonsFor gives the command ids that fit a number of selected objects,
 * EnableButton switches single buttons, and a pressed button's command is passed on to the parent
 * window.
 */
#include "ui/shapes.h"

#include "ui/memdc.h"

#include <cstring>
#include <new>
#include <vector>

// ---- editable shape base ----

IMPLEMENT_SERIAL(CUnit, CObject, 1)

CUnit::CUnit() {
    SetDefault();
}

CUnit::CUnit(const CUnit& other) : CObject() {
    // The defaults come first because the assignment leaves the other fields as they are. The
    // destructor deletes m_Rgn, so it must be null here and not an uninitialised pointer.
    SetDefault();
    *this = other;
}

// Copies the type, line width, style and end points. The region pointer is left out on purpose of
// ownership: two shapes with the same pointer would both delete it.
CUnit& CUnit::operator=(const CUnit& other) {
    if (this != &other) {
        m_nType = other.m_nType;
        m_nLineWidth = other.m_nLineWidth;
        m_nStyle = other.m_nStyle;
        m_ptStart = other.m_ptStart;
        m_ptEnd = other.m_ptEnd;
    }
    return *this;
}

CUnit::~CUnit() {
    delete m_Rgn;
    m_arrPoints.RemoveAll();
}

void CUnit::SetDefault() {
    m_bVisible = 1;
    m_Rgn = nullptr;
    m_ptStart = CPoint(0, 0);
    m_ptEnd = CPoint(0, 0);
    m_nStyle = 0;
    m_nStyle2 = 0;
    m_crColor = RGB(255, 255, 255);
    m_nLineWidth = 2;
    m_nType = 0;
    m_nHandle = 0;
    m_nDrawMode = R2_COPYPEN;
    m_bSelected = FALSE;
    m_nScale = 1;
    m_bOption = FALSE;
}

CRgn* CUnit::GetRgn() {
    if (!m_Rgn) {
        // The nothrow form gives null when memory runs out, so the failure is traced and returned,
        // and HitTest then answers FALSE.
        m_Rgn = new (std::nothrow) CRgn;
        if (!m_Rgn) {
            ToolkitTrace("GetRgn new m_Rgn Failed !");
            return nullptr;
        }
        const POINT corners[2] = {m_ptStart, m_ptEnd};
        m_Rgn->CreatePolygonRgn(corners, 2, ALTERNATE);
    }
    return m_Rgn;
}

BOOL CUnit::HitTest(int x, int y) {
    CRgn* region = GetRgn();
    return region && region->m_hObject && region->PtInRegion(x, y);
}

// Ties the brush pattern to the logical origin of the DC, so that the pattern moves with the
// drawing. The remainder by 8 keeps the offset within one 8-pixel tile: device origin (19, 5)
// gives (3, 5). The brush is unrealized before the new origin is set, so that it takes effect the
// next time the brush is selected.
void CUnit::AlignBrushOrigin(CDC* dc, CBrush* brush) {
    if (!dc || !brush || !dc->m_hDC || !brush->m_hObject)
        return;
    CPoint origin(0, 0);
    dc->LPtoDP(&origin);
    origin.x %= 8;
    origin.y %= 8;
    brush->UnrealizeObject();
    dc->SetBrushOrg(origin);
}

// ---- alignment tool ----

std::vector<UINT> AlignButtonsFor(int selected) {
    // One object allows two commands and two objects allow nine. From three on, 8009 and 8010 are
    // added. Zero or a negative count falls through to the empty list.
    if (selected == 1)
        return {8007, 8008};
    if (selected == 2)
        return {8002, 8003, 8004, 8005, 8007, 8008, 8012, 8013, 8014};
    if (selected > 2)
        return {8002, 8003, 8004, 8005, 8007, 8008, 8009, 8010, 8012, 8013, 8014};
    return {};
}

namespace {

constexpr int kGlyph = 16;
constexpr int kGlyphCount = 11;
constexpr uint32_t kMagenta = 0x00FF00FF; // 0x00RRGGBB in the DIB

// The eleven pictures as pixel data (0x00RRGGBB, top row first): edges and bars in the ink colours.
std::vector<uint32_t> AlignStrip(bool disabled) {
    // Everything starts as magenta, the colour that MakeStripList names as transparent, so pixels
    // that are not drawn let the button face show through.
    std::vector<uint32_t> px(static_cast<size_t>(kGlyph * kGlyphCount * kGlyph), kMagenta);
    const uint32_t edge = disabled ? 0x00A0A0A0 : 0x00000000;
    const uint32_t bar = disabled ? 0x00C0C0C0 : 0x001C4F9C;
    // Draws rectangle (l, t)-(r, b) of picture `g`, transposed (x and y swapped) on request.
    auto fill = [&](int g, int l, int t, int r, int b, uint32_t c, bool turn) {
        // Right and bottom are exclusive: l = 1, r = 2 fills one column.
        for (int y = t; y < b; ++y)
            for (int x = l; x < r; ++x) {
                const int px_ = turn ? y : x;
                const int py = turn ? x : y;
                // The pictures lie side by side in rows of 176 pixels. Pixel (3, 2) of picture 1
                // is at 2 * 176 + 16 + 3 = 371.
                px[static_cast<size_t>(py * kGlyph * kGlyphCount + g * kGlyph + px_)] = c;
            }
    };
    // The second pass swaps x and y, which turns pictures 0 and 1 into 2 and 3, 4 into 5, 6 into
    // 7, and 8 into 9.
    for (int turn = 0; turn < 2; ++turn) {
        const bool t = turn != 0;
        // align left / top edges, then right / bottom edges
        fill(0 + 2 * turn, 1, 1, 2, 15, edge, t);
        fill(0 + 2 * turn, 3, 3, 13, 7, bar, t);
        fill(0 + 2 * turn, 3, 9, 9, 13, bar, t);
        fill(1 + 2 * turn, 14, 1, 15, 15, edge, t);
        fill(1 + 2 * turn, 3, 3, 13, 7, bar, t);
        fill(1 + 2 * turn, 7, 9, 13, 13, bar, t);
        // centre: bars centred on a dashed axis
        for (int y = 1; y < 15; y += 2)
            fill(4 + turn, 7, y, 9, y + 1, edge, t);
        fill(4 + turn, 2, 3, 14, 7, bar, t);
        fill(4 + turn, 4, 9, 12, 13, bar, t);
        // spread evenly: three bars at equal gaps between two edges
        fill(6 + turn, 0, 2, 1, 14, edge, t);
        fill(6 + turn, 15, 2, 16, 14, edge, t);
        // The bars cover pixels 2-3, 7-8 and 12-13, with three free pixels between them.
        for (int i = 0; i < 3; ++i)
            fill(6 + turn, 2 + i * 5, 4, 4 + i * 5, 12, bar, t);
        // same width / height: two bars of one length with end marks
        fill(8 + turn, 2, 1, 3, 15, edge, t);
        fill(8 + turn, 13, 1, 14, 15, edge, t);
        fill(8 + turn, 3, 3, 13, 6, bar, t);
        fill(8 + turn, 3, 10, 13, 13, bar, t);
    }
    // same size: two equal squares
    fill(10, 1, 1, 7, 7, bar, false);
    fill(10, 9, 9, 15, 15, bar, false);
    fill(10, 1, 9, 7, 10, edge, false);
    fill(10, 9, 6, 10, 7, edge, false);
    return px;
}

BOOL MakeStripList(CImageList& list, bool disabled) {
    const std::vector<uint32_t> px = AlignStrip(disabled);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = kGlyph * kGlyphCount;
    // A negative height makes the DIB top-down, which matches the row order of AlignStrip.
    info.bmiHeader.biHeight = -kGlyph;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP strip = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!strip)
        return FALSE;
    std::memcpy(bits, px.data(), px.size() * sizeof(uint32_t));
    CBitmap bitmap;
    // From here the CBitmap owns the handle and deletes it on each return path. The image list
    // keeps its own copy of the pixels.
    bitmap.Attach(strip);
    // A list that already has a handle is not created again; the pictures are added to it.
    if (!list.m_hImageList && !list.Create(kGlyph, kGlyph, ILC_COLOR32 | ILC_MASK, kGlyphCount, 1))
        return FALSE;
    return list.Add(&bitmap, RGB(255, 0, 255)) >= 0;
}

} // namespace

IMPLEMENT_DYNAMIC(CAlignCtrl, CWnd)

BEGIN_MESSAGE_MAP(CAlignCtrl, CWnd)
ON_WM_CREATE()
ON_WM_PAINT()
ON_COMMAND_RANGE(8002, 8014, OnAlign)
END_MESSAGE_MAP()

int CAlignCtrl::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    if (!m_wndToolBar.CreateEx(this, TBSTYLE_FLAT,
                               WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | CBRS_ALIGN_BOTTOM |
                                   CBRS_BORDER_TOP,
                               CRect(0, 0, 0, 0), 0xE800))
        return -1;
    m_wndToolBar.ModifyStyle(0, WS_CLIPCHILDREN);
    MakeStripList(m_imlNormal, false);
    MakeStripList(m_imlDisabled, true);
    MakeStripList(*m_wndToolBar.GetImageList(), false);
    m_wndToolBar.SetDisabledImageList(&m_imlDisabled);
    m_wndToolBar.SetButtons(kAlignCommands, m_nButtons);
    RepositionBars(AFX_IDW_CONTROLBAR_FIRST, AFX_IDW_CONTROLBAR_LAST, 0);
    CRect window;
    GetWindowRect(&window);
    const CSize bar = m_wndToolBar.CalcFixedLayout(FALSE, TRUE);
    // Centres the bar: a window 400 wide and a bar 300 wide leave 50 on the left.
    const int left = (window.Width() - bar.cx) / 2;
    m_wndToolBar.MoveWindow(left, ::GetSystemMetrics(SM_CXDLGFRAME), bar.cx, window.Height());
    DisableAllButtons();
    return 0;
}

void CAlignCtrl::EnableButton(UINT id, BOOL enable) {
    // Button positions follow the command ids from 8002 on, so 8007 is position 5. Ids that fall
    // outside the bar are ignored.
    const int index = static_cast<int>(id) - 8002;
    if (index < 0 || index >= m_wndToolBar.GetCount())
        return;
    const UINT style = m_wndToolBar.GetButtonStyle(index);
    m_wndToolBar.SetButtonStyle(index, enable ? style & ~TBBS_DISABLED : style | TBBS_DISABLED);
}

void CAlignCtrl::DisableAllButtons() {
    for (int i = 0; i < m_wndToolBar.GetCount(); ++i)
        m_wndToolBar.SetButtonStyle(i, m_wndToolBar.GetButtonStyle(i) | TBBS_DISABLED);
}

BOOL CAlignCtrl::IsButtonEnabled(UINT id) const {
    const int index = static_cast<int>(id) - 8002;
    // The id found at the position must match too, so a position that holds something else reads
    // as not enabled.
    if (index < 0 || index >= m_wndToolBar.GetCount() || m_wndToolBar.GetItemID(index) != id)
        return FALSE;
    return (m_wndToolBar.GetButtonStyle(index) & TBBS_DISABLED) == 0;
}

void CAlignCtrl::OnAlign(UINT id) {
    // SendMessage returns after the parent has handled the command. The high word of 0 makes it
    // look like a menu command.
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0);
}

void CAlignCtrl::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    // Declared after dc, so it is destroyed first, while the paint DC it was given still exists.
    CMemDC mem(&dc, client);
    mem.FillSolidRect(&client, ::GetSysColor(COLOR_BTNFACE));
}
