/*
 * Implements the small windows around a play window: a status strip with buttons, a two-choice
 * popup, a text board, a volume strip, a picture-parameter dialog and a bare play window. The
 * strip, the popup and the volume slider turn input into messages for the page, the control panel
 * or the parent, while the parameter dialog calls the Reelix player directly by port number. The
 * popup and the text board compose their picture in a memory bitmap before copying it to the
 * screen. A bitmap from LoadPicture belongs to the window that loaded it, which deletes it in its
 * destructor.
 */
#include "playback/widgets/playwnd_extras.h"

#include "sdk/reelctl/reelctl.h"

#include <cstring>

namespace {

constexpr COLORREF kButtonKey = RGB(255, 255, 0);

// One row per visible button, in screen order. OnCreate takes the bitmaps and tip from the row,
// and OnSize derives the position from its index, so a reordered table also needs the lift values
// there reordered.
struct StripButton {
    UINT id;
    int over, normal;
    UINT tip;
};
// Left to right: video parameters, digital zoom, TV wall, capture, close.
const StripButton kStripButtons[5] = {{10005, 1018, 1019, 5610},
                                      {10004, 737, 736, 4757},
                                      {10006, 1055, 1056, 5611},
                                      {10003, 738, 739, 4755},
                                      {10001, 743, 744, 5607}};

HBITMAP LoadPicture(UINT id) {
    return ::LoadBitmap(AfxGetResourceHandle(), MAKEINTRESOURCE(id));
}

// Stretches the picture to cx by cy when both are positive, else copies it at its own size; a null
// bitmap draws nothing. The bitmap stays the caller's and is deselected at the end, because it can
// be selected into only one DC at a time.
void DrawPicture(CDC* dc, HBITMAP bitmap, int x, int y, int cx = 0, int cy = 0) {
    if (!bitmap)
        return;
    const CSize size = BitmapSize(bitmap);
    CDC mem;
    mem.CreateCompatibleDC(dc);
    HGDIOBJ old = ::SelectObject(mem.m_hDC, bitmap);
    if (cx > 0 && cy > 0)
        dc->StretchBlt(x, y, cx, cy, &mem, 0, 0, size.cx, size.cy, SRCCOPY);
    else
        dc->BitBlt(x, y, size.cx, size.cy, &mem, 0, 0, SRCCOPY);
    ::SelectObject(mem.m_hDC, old);
}

} // namespace

// ---- status strip ----

IMPLEMENT_DYNAMIC(CPrepareDataWarnWnd, CWnd_AP)

BEGIN_MESSAGE_MAP(CPrepareDataWarnWnd, CWnd_AP)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_DESTROY()
END_MESSAGE_MAP()

int CPrepareDataWarnWnd::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd_AP::OnCreate(cs) == -1)
        return -1;
    for (int i = 0; i < kButtons; ++i)
        m_buttons[i].Create("", WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(0, 0, 10, 10), this, kButtonIds[i]);
    LOGFONT lf{};
    // CreatePointFontIndirect reads the height in tenths of a point, so this is 8.3 points, not 83
    // pixels.
    lf.lfHeight = 83;
    std::strcpy(lf.lfFaceName, "Tahoma");
    m_font.CreatePointFontIndirect(&lf);
    m_texts[0].Empty();
    // State 0 stays blank and state i shows string 5016 + i, so state 1 is string 5017 and the
    // string ids have to stay consecutive.
    for (int i = 1; i < kStates; ++i)
        m_texts[i] = PbLoadStr(5016 + i);
    for (const StripButton& b : kStripButtons) {
        CButtonST& button = Button(b.id);
        button.SetDrawBorder(FALSE);
        button.SetTransparentBk(FALSE);
        button.SetBitmapIds(b.over, kButtonKey, b.normal, kButtonKey);
        button.SetTipText(PbLoadStr(b.tip));
        button.FitToImage();
    }
    UpdateTvWallButton();
    m_brush.CreateSolidBrush(RGB(39, 40, 42));
    return 0;
}

namespace {

// Asked when the button is enabled and again when it is pressed, so a right withdrawn in between
// still stops the command.
bool TvWallOffered() {
    return PbHost().m_nTVWallPlayOutput >= 0 && PbHost().m_bTvWallRight;
}

} // namespace

// Takes a snapshot: a later change in PbHost reaches the button only with another call. The handle
// test allows calls before the button exists.
void CPrepareDataWarnWnd::UpdateTvWallButton() {
    if (Button(10006).GetSafeHwnd())
        Button(10006).EnableWindow(TvWallOffered());
}

void CPrepareDataWarnWnd::OnSize(UINT type, int cx, int cy) {
    CWnd_AP::OnSize(type, cx, cy);
    // Buttons are 19 wide and stand edge to edge from x 2. For cy 24, y is 4: the second and third
    // buttons are lifted to 2, the others stay at 4, and the third starts at x 40.
    const int y = (cy - 16) / 2;
    const int lift[5] = {0, 2, 2, 0, 0};
    for (int i = 0; i < 5; ++i)
        Button(kStripButtons[i].id).MoveWindow(2 + 19 * i, y - lift[i], 19, 17);
    Button(10002).ShowWindow(SW_HIDE);
}

void CPrepareDataWarnWnd::OnDestroy() {
    // Font and brush go with the window, so a later OnCreate can attach new ones to the same
    // members.
    m_font.DeleteObject();
    m_brush.DeleteObject();
    CWnd_AP::OnDestroy();
}

void CPrepareDataWarnWnd::SetState(int state) {
    m_nState = state >= 0 && state < kStates ? state : 0; // an unknown state shows no text
    if (m_hWnd)
        Invalidate();
}

void CPrepareDataWarnWnd::OnDraw(CDC* dc) {
    CRect c;
    GetClientRect(&c);
    if (m_brush.m_hObject)
        dc->FillRect(&c, &m_brush);
    CFont* old = dc->SelectObject(&m_font);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(RGB(0, 255, 0));
    dc->TextOut(c.left + 16, c.top, m_texts[m_nState]);
    dc->SelectObject(old);
}

// Each command carries m_nNotifyValue to the page. Close is sent, so the page has handled it
// before this returns; the others are posted and handled later. Without a page the click is still
// consumed.
BOOL CPrepareDataWarnWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    HWND page = PbHost().m_hPageWnd;
    const WPARAM index = static_cast<WPARAM>(m_nNotifyValue);
    switch (LOWORD(wParam)) {
    case 10001:
        if (page)
            ::SendMessage(page, WM_PLAYWND_CLOSE, index, 0);
        return TRUE;
    case 10003:
        if (page)
            ::PostMessage(page, WM_PLAYWND_CAPTURE, index, 0);
        return TRUE;
    case 10004:
        if (page)
            ::PostMessage(page, WM_PLAYWND_ZOOM, index, 0);
        return TRUE;
    case 10005:
        if (page)
            ::PostMessage(page, WM_PLAYWND_VIDEO_PARAMS, index, 0);
        return TRUE;
    case 10006:
        if (page && TvWallOffered())
            ::PostMessage(page, WM_PLAYWND_TVWALL, index, 0);
        return TRUE;
    default:
        return CWnd_AP::OnCommand(wParam, lParam);
    }
}

// ---- picture-mode popup ----

BEGIN_MESSAGE_MAP(CDlgSelPlayWndMode, CDialog)
ON_WM_PAINT()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_ACTIVATE()
END_MESSAGE_MAP()

CDlgSelPlayWndMode::~CDlgSelPlayWndMode() {
    if (m_hBack)
        DeleteObject(m_hBack);
    if (m_hHighlight)
        DeleteObject(m_hHighlight);
}

BOOL CDlgSelPlayWndMode::OnInitDialog() {
    CDialog::OnInitDialog();
    m_hBack = LoadPicture(1049);
    m_hHighlight = LoadPicture(1048);
    m_font.CreateFont(15, 6, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
    // PtInRect leaves out the bottom edge, so y 23 to 25 belongs to neither item; there the hover
    // and the choice keep their last value.
    m_items[0] = CRect(1, 0, 99, 23);
    m_items[1] = CRect(1, 26, 99, 49);
    return TRUE;
}

BOOL CDlgSelPlayWndMode::PreTranslateMessage(MSG* msg) {
    return PbSwallowInput(msg) || CDialog::PreTranslateMessage(msg);
}

void CDlgSelPlayWndMode::OnPaint() {
    CPaintDC paint(this);
    CRect c;
    GetClientRect(&c);
    CDC mem;
    mem.CreateCompatibleDC(&paint);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(&paint, c.Width(), c.Height());
    CBitmap* old = mem.SelectObject(&bitmap);
    // Drawing order matters: the highlight covers the background, and the texts come last so that
    // they stay readable on top of both.
    DrawPicture(&mem, m_hBack, 0, 0);
    DrawPicture(&mem, m_hHighlight, m_items[m_nHover].left, m_items[m_nHover].top);
    CFont* oldFont = mem.SelectObject(&m_font);
    mem.SetBkMode(TRANSPARENT);
    const UINT texts[2] = {5045, 5044};
    for (int i = 0; i < 2; ++i) {
        mem.SetTextColor(i == m_nHover ? RGB(255, 255, 255) : RGB(0, 0, 0));
        mem.TextOut(m_items[i].left + 2, m_items[i].top + 4, PbLoadStr(texts[i]));
    }
    mem.SelectObject(oldFont);
    paint.BitBlt(0, 0, c.Width(), c.Height(), &mem, 0, 0, SRCCOPY);
    // The bitmap is declared after mem and so destroyed before it, and a bitmap cannot be deleted
    // while it is selected into a DC.
    mem.SelectObject(old);
}

void CDlgSelPlayWndMode::OnMouseMove(UINT flags, CPoint p) {
    for (int i = 0; i < 2; ++i)
        if (m_items[i].PtInRect(p))
            m_nHover = i;
    Invalidate(FALSE);
}

// The choice travels as the item index, 0 for the upper item and 1 for the lower. A release
// outside both posts the choice held so far, and the popup closes either way.
void CDlgSelPlayWndMode::OnLButtonUp(UINT flags, CPoint p) {
    for (int i = 0; i < 2; ++i)
        if (m_items[i].PtInRect(p))
            m_nChoice = i;
    if (PbHost().m_hControlPanelWnd)
        ::PostMessage(PbHost().m_hControlPanelWnd, WM_PLAYWND_MODE_CHOSEN, static_cast<WPARAM>(m_nChoice), 0);
    ShowWindow(SW_HIDE);
}

// Losing activation hides the popup, so a click elsewhere dismisses it without posting a choice.
void CDlgSelPlayWndMode::OnActivate(UINT state, CWnd* other, BOOL minimized) {
    CDialog::OnActivate(state, other, minimized);
    if (state == WA_INACTIVE)
        ShowWindow(SW_HIDE);
}

// ---- text board ----

BEGIN_MESSAGE_MAP(CDLgPBScreen, CDialog)
ON_WM_CREATE()
ON_WM_PAINT()
END_MESSAGE_MAP()

CDLgPBScreen::~CDLgPBScreen() {
    if (m_hBack)
        DeleteObject(m_hBack);
}

int CDLgPBScreen::OnCreate(LPCREATESTRUCT cs) {
    if (CDialog::OnCreate(cs) == -1)
        return -1;
    m_hBack = LoadPicture(1005);
    m_font.CreateFont(15, 6, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
    return 0;
}

void CDLgPBScreen::OnPaint() {
    CPaintDC paint(this);
    CRect c;
    GetClientRect(&c);
    CDC mem;
    mem.CreateCompatibleDC(&paint);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(&paint, c.Width(), c.Height());
    CBitmap* old = mem.SelectObject(&bitmap);
    DrawPicture(&mem, m_hBack, 0, 0, c.Width(), c.Height());
    CFont* oldFont = mem.SelectObject(&m_font);
    mem.SetBkMode(TRANSPARENT);
    mem.SetTextColor(RGB(235, 235, 235));
    CRect text(10, 5, c.right, c.bottom - 20);
    mem.DrawText(m_strText, &text, DT_WORDBREAK | DT_END_ELLIPSIS);
    mem.SelectObject(oldFont);
    paint.BitBlt(0, 0, c.Width(), c.Height(), &mem, 0, 0, SRCCOPY);
    mem.SelectObject(old);
}

// ---- volume strip ----

WORD VolumeOfPosition(int position) {
    // Clamping to 1 to 100 means the result is never 0. Position 1 gives 655, 50 gives 32767
    // because 32767.5 is truncated, and 100 gives 65535, lowered to 65534.
    if (position < 1)
        position = 1;
    if (position > 100)
        position = 100;
    WORD volume = static_cast<WORD>(static_cast<int>(position * 65535.0 / 100.0));
    if (position == 100)
        --volume;
    return volume;
}

BEGIN_MESSAGE_MAP(CDlgPBVolume, CDialog)
ON_WM_SIZE()
ON_WM_CTLCOLOR()
ON_MESSAGE(WM_SLIDER_MOVED, OnSliderMoved)
ON_MESSAGE(WM_SLIDER_MOVING, OnSliderMoving)
END_MESSAGE_MAP()

BOOL CDlgPBVolume::OnInitDialog() {
    CDialog::OnInitDialog();
    m_slider.SubclassDlgItem(IDC_PB_VOLUME_SLIDER, this);
    m_slider.SetChannelBitmaps(284, 896, FALSE, 0);
    m_slider.SetThumbBitmaps(285, 0, TRUE, RGB(255, 102, 255));
    m_slider.SetShowFocus(FALSE);
    m_slider.SetRange(1, 100);
    m_slider.SetMarginLeft(5);
    m_slider.SetMarginTop(10);
    m_slider.SetPos(50);
    CRect c;
    GetClientRect(&c);
    // Lays out the slider for the size the dialog already has: a WM_SIZE that came before the
    // subclassing found no slider handle and moved nothing.
    OnSize(0, c.Width(), c.Height());
    return TRUE;
}

BOOL CDlgPBVolume::PreTranslateMessage(MSG* msg) {
    return PbSwallowInput(msg) || CDialog::PreTranslateMessage(msg);
}

void CDlgPBVolume::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    if (m_slider.m_hWnd)
        m_slider.MoveWindow(0, -2, cx, cy);
}

HBRUSH CDlgPBVolume::OnCtlColor(CDC*, CWnd*, UINT) {
    return static_cast<HBRUSH>(m_brush.m_hObject);
}

LRESULT CDlgPBVolume::OnSliderMoved(WPARAM id, LPARAM position) {
    if (id != IDC_PB_VOLUME_SLIDER)
        return 0;
    m_slider.SetPos(static_cast<int>(position));
    // The volume is worked out from the position read back from the slider, so it matches what the
    // slider holds after SetPos.
    GetParent()->PostMessage(WM_PLAYWND_VOLUME, VolumeOfPosition(m_slider.GetPos()), 0);
    return 0;
}

// While the thumb is still moving only the slider is redrawn; the volume is posted when
// WM_SLIDER_MOVED comes.
LRESULT CDlgPBVolume::OnSliderMoving(WPARAM id, LPARAM position) {
    if (id == IDC_PB_VOLUME_SLIDER)
        m_slider.Invalidate();
    return 0;
}

// ---- picture parameters ----

BEGIN_MESSAGE_MAP(CDlgVideoParamPlayBack, CDlgUI)
ON_MESSAGE(WM_SLIDER_MOVED, OnSliderMoved)
ON_WM_HSCROLL()
ON_WM_CTLCOLOR()
ON_BN_CLICKED(1159, RestoreDefaults)
ON_BN_CLICKED(1160, CopyToAll)
END_MESSAGE_MAP()

BOOL CDlgVideoParamPlayBack::OnInitDialog() {
    CDlgUI::OnInitDialog();
    m_btnDefault.SubclassDlgItem(1159, this);
    m_btnCopyAll.SubclassDlgItem(1160, this);
    for (CButtonST* b : {&m_btnDefault, &m_btnCopyAll}) {
        b->SetBitmapIds(495, kSkinKey, 494, kSkinKey);
        b->SetStateColor(CButtonST::BTNST_COLOR_FG_IN, RGB(0, 0, 0));
        b->SetStateColor(CButtonST::BTNST_COLOR_FG_OUT, RGB(0, 0, 0));
    }
    const UINT icons[4] = {1724, 1725, 1726, 1727};
    const int iconBitmaps[4] = {334, 336, 335, 333};
    const UINT tips[4] = {4773, 4774, 4775, 4776};
    for (int i = 0; i < 4; ++i) {
        m_icons[i].SubclassDlgItem(icons[i], this);
        m_icons[i].SetDrawBorder(FALSE);
        m_icons[i].SetBitmapIds(iconBitmaps[i], kSkinKey, iconBitmaps[i], kSkinKey);
        m_icons[i].SetTipText(PbLoadStr(tips[i]));
        m_sliders[i].SubclassDlgItem(kSliders[i], this);
        m_sliders[i].SetChannelBitmaps(562, 0, TRUE, RGB(255, 0, 255));
        m_sliders[i].SetThumbBitmaps(561, 0, TRUE, RGB(192, 192, 192));
        m_sliders[i].SetVertical(FALSE);
        m_sliders[i].SetShowFocus(FALSE);
        m_sliders[i].SetRange(0, 128);
    }
    LONG values[4] = {64, 64, 64, 64}; // brightness, contrast, saturation, hue as the player orders them
    // The values start at 64, the middle of the sliders' 0 to 128 range, so any value the call
    // leaves unwritten puts its slider in the middle.
    Reelix_GetColor(m_nPort, 0, &values[0], &values[1], &values[2], &values[3]);
    m_sliders[kBrightness].SetPos(values[0]);
    m_sliders[kContrast].SetPos(values[1]);
    m_sliders[kSaturation].SetPos(values[2]);
    m_sliders[kHue].SetPos(values[3]);
    ShowValues();
    return TRUE;
}

BOOL CDlgVideoParamPlayBack::PreTranslateMessage(MSG* msg) {
    return PbSwallowInput(msg) || CDlgUI::PreTranslateMessage(msg);
}

// The texts show twice the slider position, 64 as 128 and 128 as 256, while the player gets the
// undoubled value.
void CDlgVideoParamPlayBack::ShowValues() {
    for (int i = 0; i < 4; ++i) {
        char text[16];
        std::snprintf(text, sizeof text, "%d", 2 * m_sliders[i].GetPos());
        SetDlgItemText(kValueTexts[i], text);
    }
}

// Sends all four values on any change, because the player call takes them together; the handlers
// need not say which slider moved.
void CDlgVideoParamPlayBack::Apply() {
    ShowValues();
    Reelix_SetColor(m_nPort, 0, m_sliders[kBrightness].GetPos(), m_sliders[kContrast].GetPos(),
                    m_sliders[kSaturation].GetPos(), m_sliders[kHue].GetPos());
}

LRESULT CDlgVideoParamPlayBack::OnSliderMoved(WPARAM, LPARAM) {
    Apply();
    return 0;
}

// Only a scroll from one of the four sliders counts; bar is null when a message comes from a
// window's own scroll bar.
void CDlgVideoParamPlayBack::OnHScroll(UINT code, UINT pos, CScrollBar* bar) {
    for (UINT id : kSliders)
        if (bar && bar->GetDlgCtrlID() == static_cast<int>(id)) {
            Apply();
            return;
        }
}

// Resets this dialog's port only; spreading the values to the other ports takes a separate
// CopyToAll.
void CDlgVideoParamPlayBack::RestoreDefaults() {
    for (CStaticSlider& s : m_sliders)
        s.SetPos(64);
    ShowValues();
    Reelix_SetColor(m_nPort, 0, 64, 64, 64, 64);
}

void CDlgVideoParamPlayBack::CopyToAll() {
    IPlaybackSeek* manager = PbHost().m_pManager;
    if (!manager)
        return;
    LONG ports[64];
    // At most 64 ports are filled in. Each gets the current slider positions in place of its own
    // values, and a count of zero or less copies nothing.
    const int n = manager->GetPlayPorts(ports, 64);
    for (int i = 0; i < n; ++i)
        Reelix_SetColor(ports[i], 0, m_sliders[kBrightness].GetPos(), m_sliders[kContrast].GetPos(),
                        m_sliders[kSaturation].GetPos(), m_sliders[kHue].GetPos());
}

// Edit controls keep the default colours; other controls draw their text transparently over
// m_brush. The dialog keeps ownership of the returned brush, which has to live as long as the
// controls paint with it.
HBRUSH CDlgVideoParamPlayBack::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
    if (ctlColor == CTLCOLOR_EDIT)
        return CDlgUI::OnCtlColor(dc, wnd, ctlColor);
    dc->SetBkMode(TRANSPARENT);
    return static_cast<HBRUSH>(m_brush.m_hObject);
}

// ---- bare play window ----

BEGIN_MESSAGE_MAP(CDlgPlay, CDialog)
ON_WM_CTLCOLOR()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

HBRUSH CDlgPlay::OnCtlColor(CDC*, CWnd*, UINT) {
    return static_cast<HBRUSH>(m_brush.m_hObject);
}

// TRUE reports the background as erased, so no default erase with the class brush follows.
BOOL CDlgPlay::OnEraseBkgnd(CDC* dc) {
    CRect c;
    GetClientRect(&c);
    dc->FillRect(&c, &m_brush);
    return TRUE;
}
