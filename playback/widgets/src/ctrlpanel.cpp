/*
 * Builds and runs the strip of playback controls. Tables give the buttons, their pictures, tips
 * and places; OnCreate makes the windows from them and later sizes only move them. Clicks come in
 * as messages and go on to the parent window or to the page window that PbHost() holds, while the
 * state setters change pictures, tips and enabling to match. A face is kept in m_faces apart from
 * the window, so that enabling a button can choose between its live and its dimmed picture. The
 * speed level is not a control at all: the panel paints it and tests the mouse against it.
 */
#include "playback/widgets/ctrlpanel.h"

#include "playback/widgets/playbar.h"
#include "ui/toolkit.h"

#include <cstring>

namespace {

// Colour key handed over with each picture id; the loop point button is the exception and takes
// kLoopKey.
constexpr COLORREF kFaceKey = RGB(255, 255, 0);
constexpr COLORREF kLoopKey = RGB(255, 0, 255);

// picture is the first of three consecutive resource ids: pointer over, normal, dimmed. ApplyFace
// relies on that order.
struct PanelButton {
    UINT id;
    int picture; // the face triple
    UINT tip;    // 0: none
};

// The buttons of the panel in the order they are created; the last six stay hidden.
const PanelButton kPanelButtons[] = {
    {IDC_PBC_FULLSCREEN, IDB_PBC_FULLSCREEN, 4766},
    {IDC_PBC_SPLIT4, IDB_PBC_SPLIT, 5615},
    {IDC_PBC_SPLIT9, IDB_PBC_SPLIT + 6, 5616},
    {IDC_PBC_SPLIT16, IDB_PBC_SPLIT + 12, 5617},
    {IDC_PBC_DISPLAY_MODE, IDB_PBC_MODE_TEXT, 0},
    {IDC_PBC_PLAY, IDB_PBC_PLAY, 5601},
    {IDC_PBC_STOP, IDB_PBC_STOP, 5609},
    {IDC_PBC_STEP, IDB_PBC_STEP, 5004},
    {IDC_PBC_MINUTE_BACK, IDB_PBC_MINUTE_BACK, 5604},
    {IDC_PBC_MINUTE_FORWARD, IDB_PBC_MINUTE_FORWARD, 5603},
    {IDC_PBC_SOUND, IDB_PBC_SOUND_ON, 4769},
    {IDC_PBC_LOOP_POINT, IDB_PBC_LOOP_START, 5622},
    {IDC_PBC_LOOP_PLAY, IDB_PBC_LOOP_PLAY, 5612},
    {IDC_PBC_LOOP_CANCEL, IDB_PBC_LOOP_CANCEL, 5613},
    {IDC_PBC_LOOP_SAVE, IDB_PBC_LOOP_SAVE, 5614},
    {IDC_PBC_CAPTURE, IDB_PBC_HIDDEN, 5605},
    {IDC_PBC_CLIP, IDB_PBC_HIDDEN, 5606},
    {IDC_PBC_CLOSE, IDB_PBC_HIDDEN, 5607},
    {IDC_PBC_BACKUP, IDB_PBC_HIDDEN, 5608},
    {IDC_PBC_SPLIT, IDB_PBC_HIDDEN, 4767},
    {IDC_PBC_SPARE, IDB_PBC_HIDDEN, 0},
};
// Slot and Button walk this table up to kButtons and use the same index into m_buttons, so the row
// count and that constant have to change together.
static_assert(sizeof kPanelButtons / sizeof kPanelButtons[0] == 21);

// x of each control in the strip; width 32 unless given.
struct Place {
    UINT id;
    int x, width;
};
// The places leave a gap for the painted speed level: the speed-down button ends at 264 + 22 = 286
// and the speed-up button starts at 309, which gives the 23 pixels that OnSize uses. Buttons
// without a row here are not moved by OnSize.
const Place kPlaces[] = {
    {IDC_PBC_FULLSCREEN, 9, 32},    {IDC_PBC_SPLIT4, 43, 32},         {IDC_PBC_SPLIT9, 77, 32},
    {IDC_PBC_SPLIT16, 111, 32},     {IDC_PBC_DISPLAY_MODE, 145, 107}, {IDC_PBC_SPEED_DOWN, 264, 22},
    {IDC_PBC_SPEED_UP, 309, 22},    {IDC_PBC_PLAY, 331, 32},          {IDC_PBC_STOP, 363, 32},
    {IDC_PBC_STEP, 397, 32},        {IDC_PBC_MINUTE_BACK, 431, 32},   {IDC_PBC_MINUTE_FORWARD, 465, 32},
    {IDC_PBC_SOUND, 499, 32},       {IDC_PBC_LOOP_POINT, 644, 32},    {IDC_PBC_LOOP_PLAY, 678, 32},
    {IDC_PBC_LOOP_CANCEL, 712, 32}, {IDC_PBC_LOOP_SAVE, 746, 31},
};

// These four are shown or hidden together by SetPlayState, depending on whether the page is in
// normal playback.
const UINT kLoopButtons[4] = {IDC_PBC_LOOP_POINT, IDC_PBC_LOOP_PLAY, IDC_PBC_LOOP_CANCEL, IDC_PBC_LOOP_SAVE};

// LoadBitmap hands over a bitmap that has to be freed with DeleteObject; the ones the panel keeps
// for its background are freed in the destructor.
HBITMAP LoadPicture(int id) {
    return ::LoadBitmap(AfxGetResourceHandle(), MAKEINTRESOURCE(id));
}

// Stretches the whole bitmap over the target. A picture that failed to load, or a target without
// area, draws nothing. The previous bitmap goes back into the memory DC at the end, because a
// bitmap still selected in a DC cannot be deleted.
void StretchPicture(CDC* dc, HBITMAP bitmap, const CRect& to) {
    if (!bitmap || to.IsRectEmpty())
        return;
    const CSize size = BitmapSize(bitmap);
    CDC mem;
    mem.CreateCompatibleDC(dc);
    HGDIOBJ old = ::SelectObject(mem.m_hDC, bitmap);
    dc->StretchBlt(to.left, to.top, to.Width(), to.Height(), &mem, 0, 0, size.cx, size.cy, SRCCOPY);
    ::SelectObject(mem.m_hDC, old);
}

PbTime NoTime() {
    return kPbNoTime;
}

} // namespace

// Level -3 is entry 0 (X1/8), level 0 is entry 3 (X 1) and level 3 is entry 6 (X 8). A level
// outside that range gives an empty text instead of reading past the array.
const char* PlaybackSpeedText(int level) {
    static const char* const texts[7] = {"X1/8", "X1/4", "X1/2", "X 1", "X 2", "X 4", "X 8"};
    if (level < -3 || level > 3)
        return "";
    return texts[level + 3];
}

IMPLEMENT_DYNAMIC(CPlaybackCtrlWnd, CWnd_AP)

BEGIN_MESSAGE_MAP(CPlaybackCtrlWnd, CWnd_AP)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_MOVE()
ON_WM_SHOWWINDOW()
ON_WM_DESTROY()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_SETCURSOR()
ON_MESSAGE(WM_PLAYBTN_CLICK, OnButton)
ON_MESSAGE(WM_PBC_VOLUME, OnVolume)
ON_MESSAGE(WM_PBC_DISPLAY_MODE, OnDisplayMode)
END_MESSAGE_MAP()

CPlaybackCtrlWnd::CPlaybackCtrlWnd() = default;

// The background bitmaps live as long as the panel object, not just its window. The tests skip
// pictures that did not load.
CPlaybackCtrlWnd::~CPlaybackCtrlWnd() {
    for (HBITMAP b : m_hBack)
        if (b)
            ::DeleteObject(b);
    if (m_hSpeedBack)
        ::DeleteObject(m_hSpeedBack);
}

// Asked for anew at each use and not cached, since the host may have no page window; callers test
// the result before they send.
HWND CPlaybackCtrlWnd::Page() const {
    return PbHost().m_hPageWnd;
}

// Draws the caption left-aligned between a margin of 4 on the left and 15 on the right: an item
// 107 wide leaves 88 for the text, and a longer text ends in an ellipsis. A pressed button shifts
// its text by one pixel and takes the hover colour.
void CPlaybackModeButton::PaintCaption(CDC* dc, const CString& text, const CRect& item, CRect, BOOL pressed,
                                       BOOL) {
    CString shown = text;
    shown.TrimRight(); // the texts end in spaces that kept them off the drop mark when centred
    CRect r(item.left + 4, item.top, item.right - 15, item.bottom);
    if (pressed)
        r.OffsetRect(1, 1);
    dc->SetTextColor(m_crColors[m_bHovered || pressed ? BTNST_COLOR_FG_IN : BTNST_COLOR_FG_OUT]);
    dc->DrawText(shown, &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
}

// The display mode button is a member of its own because it paints its caption differently.
// Mapping its row here keeps the table and m_buttons in step for all the other rows.
CButtonPlayback& CPlaybackCtrlWnd::Slot(int i) {
    return kPanelButtons[i].id == IDC_PBC_DISPLAY_MODE ? m_btnMode : m_buttons[i];
}

// An id that matches nothing yields the last button instead of an error, so a wrong id passes
// without notice.
CButtonST& CPlaybackCtrlWnd::Button(UINT id) {
    if (id == IDC_PBC_DISPLAY_MODE)
        return m_btnMode;
    if (id == IDC_PBC_SPEED_DOWN)
        return m_btnSpeedDown;
    if (id == IDC_PBC_SPEED_UP)
        return m_btnSpeedUp;
    for (int i = 0; i < kButtons; ++i)
        if (kPanelButtons[i].id == id)
            return m_buttons[i];
    return m_buttons[kButtons - 1]; // the spare: never shown
}

// A button shows its face (pointer over, normal) while enabled and the face's dimmed picture while
// disabled.
void CPlaybackCtrlWnd::ApplyFace(UINT id) {
    CButtonST& b = Button(id);
    const auto face = m_faces.find(id);
    // Nothing to show yet: no face was stored, or the window does not exist. A stored face is
    // applied by the next call after creation.
    if (face == m_faces.end() || !b.m_hWnd)
        return;
    const COLORREF key = id == IDC_PBC_LOOP_POINT ? kLoopKey : kFaceKey;
    const int picture = face->second;
    // With a face of n, an enabled button uses n and n + 1, and a disabled one uses n + 2 for both
    // states, so that the pointer does not change it.
    if (b.IsWindowEnabled())
        b.SetBitmapIds(picture, key, picture + 1, key);
    else
        b.SetBitmapIds(picture + 2, key, picture + 2, key);
}

// The face is stored first, since ApplyFace reads it from the map and Enable needs it again later.
// A tip of 0 leaves the tip the button already has.
void CPlaybackCtrlWnd::SetFace(UINT id, int picture, UINT tip) {
    m_faces[id] = picture;
    ApplyFace(id);
    if (tip)
        Button(id).SetTipText(PbLoadStr(tip));
}

// The window state has to change first, because ApplyFace asks the window whether it is enabled.
void CPlaybackCtrlWnd::Enable(UINT id, BOOL enable) {
    Button(id).EnableWindow(enable);
    ApplyFace(id);
}

// Windows come first, then faces and tips, then the play state: ApplyFace does nothing for a
// button without a window, and SetPlayState picks pictures from the stored faces. Returning -1
// makes the creation of the panel fail.
int CPlaybackCtrlWnd::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd_AP::OnCreate(cs) == -1)
        return -1;
    // Only a starting rectangle; OnSize moves the controls to their places in the strip.
    const CRect first(10, 70, 100, 100);
    for (int i = 0; i < kButtons; ++i)
        Slot(i).Create("", WS_CHILD | WS_VISIBLE, first, this, kPanelButtons[i].id);
    m_btnSpeedDown.Create("", WS_CHILD | WS_VISIBLE, first, this, IDC_PBC_SPEED_DOWN);
    m_btnSpeedUp.Create("", WS_CHILD | WS_VISIBLE, first, this, IDC_PBC_SPEED_UP);
    // These keep their windows, so SetPlayState can go on enabling and disabling them without a
    // special case.
    for (UINT hidden : {IDC_PBC_CAPTURE, IDC_PBC_CLIP, IDC_PBC_CLOSE, IDC_PBC_BACKUP, IDC_PBC_SPLIT})
        Button(hidden).ShowWindow(SW_HIDE);
    // Created without WS_VISIBLE: only its rectangle is used, through SpeedRect, while OnDraw
    // paints the level there.
    m_speedText.Create("1x", WS_CHILD, first, this, IDC_PBC_SPEED_TEXT);
    m_volume.Create(this);
    m_volume.ShowWindow(SW_SHOW);

    m_speedBar.CreateBar(CRect(0, 0, 100, 43), this, IDC_PBC_SPEED_BAR, LoadPicture(IDB_PBC_SPEED_BAR),
                         LoadPicture(IDB_PBC_SPEED_THUMB), nullptr);
    // The same bounds that OnCommand keeps for the level.
    m_speedBar.SetRange(-3, 3);
    m_speedBar.SetPos(0);
    m_speedBar.ShowWindow(SW_HIDE);
    // The popup belongs to the page when there is one, so it does not follow the panel by itself:
    // OnMove, OnShowWindow and OnDestroy have to move, hide and destroy it.
    CWnd* page = Page() ? CWnd::FromHandle(Page()) : this;
    m_modePopup.Create(page);
    // The first panel registers itself; a later one leaves that entry alone.
    if (!PbHost().m_hControlPanelWnd)
        PbHost().m_hControlPanelWnd = m_hWnd;

    // Needed before the mode button takes it below and before the first OnDraw.
    m_font.CreateFont(15, 6, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
    for (int i = 0; i < kButtons; ++i) {
        Slot(i).SetDrawBorder(FALSE);
        SetFace(kPanelButtons[i].id, kPanelButtons[i].picture, kPanelButtons[i].tip);
    }
    for (CButtonST* b : {&m_btnSpeedDown, &m_btnSpeedUp})
        b->SetDrawBorder(FALSE);
    SetFace(IDC_PBC_SPEED_DOWN, IDB_PBC_SPEED_DOWN, 4772);
    SetFace(IDC_PBC_SPEED_UP, IDB_PBC_SPEED_UP, 4771);
    CButtonST& mode = Button(IDC_PBC_DISPLAY_MODE);
    // The same caption that OnDisplayMode sets for mode 0.
    mode.SetWindowText(PbLoadStr(5003));
    mode.SetFont(&m_font);
    mode.SetStateColor(CButtonST::BTNST_COLOR_FG_IN, RGB(255, 255, 255));
    mode.SetStateColor(CButtonST::BTNST_COLOR_FG_OUT, RGB(230, 230, 230));
    m_hSpeedBack = LoadPicture(IDB_PBC_SPEED_BACK);
    m_hBack[0] = LoadPicture(IDB_PBC_BACK_LEFT);
    m_hBack[1] = LoadPicture(IDB_PBC_BACK_MIDDLE);
    m_hBack[2] = LoadPicture(IDB_PBC_BACK_RIGHT);

    // Comes after the faces are stored, since it disables buttons and so switches them to their
    // dimmed pictures.
    SetPlayState(0);
    // State 0 does not touch the loop play and loop save buttons, so they are disabled here.
    for (UINT id : {IDC_PBC_LOOP_PLAY, IDC_PBC_LOOP_CANCEL, IDC_PBC_LOOP_SAVE})
        Enable(id, FALSE);
    SetSoundButton(TRUE);
    return 0;
}

// Clears the host's entry only when it names this window, so that another registered panel stays
// known.
void CPlaybackCtrlWnd::OnDestroy() {
    if (PbHost().m_hControlPanelWnd == m_hWnd)
        PbHost().m_hControlPanelWnd = nullptr;
    if (m_modePopup.m_hWnd)
        m_modePopup.DestroyWindow();
    m_font.DeleteObject();
    CWnd_AP::OnDestroy();
}

void CPlaybackCtrlWnd::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    // A size can arrive before OnCreate has made the buttons; there is nothing to move then.
    if (!m_btnSpeedUp.m_hWnd)
        return;
    // Centres the row with integer division: a strip 43 high gives (43 - 32) / 2 + 1 = 6, so the
    // buttons span 6 to 37.
    const int y = (cy - 32) / 2 + 1;
    for (const Place& p : kPlaces)
        Button(p.id).MoveWindow(p.x, y, p.width, 31);
    m_speedText.MoveWindow(286, y - 1, 23, 33);
    m_volume.MoveWindow(529, y + 2, 94, 29);
    CRect bar;
    m_speedBar.GetWindowRect(&bar);
    // The bar keeps its size and stays 2 pixels from the right edge: a bar 100 wide in a panel 900
    // wide starts at 798. Its window rectangle is in screen coordinates, so only its width and
    // height are used.
    m_speedBar.MoveWindow(cx - bar.Width() - 2, (cy - bar.Height() - 16) / 2 + 14, bar.Width(), bar.Height());
    Button(IDC_PBC_SPLIT).ShowWindow(SW_HIDE);
    PlacePopup();
}

void CPlaybackCtrlWnd::OnMove(int x, int y) {
    CWnd::OnMove(x, y);
    PlacePopup();
}

void CPlaybackCtrlWnd::OnShowWindow(BOOL show, UINT status) {
    CWnd::OnShowWindow(show, status);
    if (!show && m_modePopup.m_hWnd)
        m_modePopup.ShowWindow(SW_HIDE);
}

// Gives screen coordinates: 100 by 49 below the mode button, or 100 by 50 above it when the lower
// edge would reach the screen height. On a screen 1080 high, a button from 1009 to 1040 would put
// the lower edge at 1089, so the popup goes to 959 to 1009.
CRect CPlaybackCtrlWnd::PopupRect() const {
    CRect button;
    const_cast<CPlaybackCtrlWnd*>(this)->Button(IDC_PBC_DISPLAY_MODE).GetWindowRect(&button);
    CRect r(button.left + 3, button.bottom, button.left + 103, button.bottom + 49);
    if (r.bottom >= ::GetSystemMetrics(SM_CYSCREEN))
        r = CRect(button.left + 3, button.top - 50, button.left + 103, button.top);
    return r;
}

void CPlaybackCtrlWnd::PlacePopup() {
    if (!m_modePopup.m_hWnd || !Button(IDC_PBC_DISPLAY_MODE).m_hWnd)
        return;
    const CRect r = PopupRect();
    // Neither the stacking order nor the active window changes, as this also runs on each move and
    // size of the panel.
    m_modePopup.SetWindowPos(nullptr, r.left, r.top, r.Width(), r.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
}

void CPlaybackCtrlWnd::ToggleModePopup() {
    if (m_modePopup.IsWindowVisible()) {
        m_modePopup.ShowWindow(SW_HIDE);
        return;
    }
    // Placed before it is shown, so that it does not appear at an old position first.
    PlacePopup();
    m_modePopup.ShowWindow(SW_SHOW);
}

// A hidden window still has a rectangle, so this works although the speed text is never shown. The
// result is in client coordinates, ready for painting and mouse tests.
CRect CPlaybackCtrlWnd::SpeedRect() const {
    CRect r;
    m_speedText.GetWindowRect(&r);
    ScreenToClient(&r);
    return r;
}

void CPlaybackCtrlWnd::OnDraw(CDC* dc) {
    CRect c;
    GetClientRect(&c);
    const int edge = 8;
    // The end pieces keep a width of 8 and the middle one stretches: at a width of 900 it covers 8
    // to 892. At 16 or less the middle rectangle is empty and StretchPicture skips it.
    StretchPicture(dc, m_hBack[0], CRect(0, 0, edge, c.bottom));
    StretchPicture(dc, m_hBack[1], CRect(edge, 0, c.right - edge, c.bottom));
    StretchPicture(dc, m_hBack[2], CRect(c.right - edge, 0, c.right, c.bottom));
    const CRect speed = SpeedRect();
    StretchPicture(dc, m_hSpeedBack, speed);
    CFont* old = dc->SelectObject(&m_font);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(RGB(255, 255, 255));
    CRect text(speed.left, speed.top + 8, speed.right, speed.bottom);
    // DT_NOCLIP lets a text wider than the 23 pixels run over the edge instead of being cut.
    dc->DrawText(PlaybackSpeedText(m_nSpeed), -1, &text, DT_CENTER | DT_SINGLELINE | DT_NOCLIP);
    dc->SelectObject(old);
}

BOOL CPlaybackCtrlWnd::PreTranslateMessage(MSG* msg) {
    // A message that PbSwallowInput takes goes no further; the base class sees only the rest.
    return PbSwallowInput(msg) || CWnd_AP::PreTranslateMessage(msg);
}

// ---- states ----

void CPlaybackCtrlWnd::ResetLoopPoint() {
    // Changes the face and the tip only. m_bAPoint keeps its value, so OnLoopPoint and
    // OnCancelLoop clear it themselves.
    SetFace(IDC_PBC_LOOP_POINT, IDB_PBC_LOOP_START, 5622);
}

// The argument and the stored m_nPlayState use different numbers: 0 is stored as -1, 1 as 1 and 2
// as 0. OnButton reads the stored one: at 0 a click on the play button asks for play, at 1 for
// pause, or for play in step mode, and at -1 it does nothing.
void CPlaybackCtrlWnd::SetPlayState(int state) {
    const UINT playing[] = {IDC_PBC_MINUTE_BACK, IDC_PBC_PLAY, IDC_PBC_STOP, IDC_PBC_MINUTE_FORWARD,
                            IDC_PBC_CAPTURE,     IDC_PBC_CLIP, IDC_PBC_STEP, IDC_PBC_LOOP_POINT};
    switch (state) {
    case 0:
        m_nPlayState = -1;
        SetFace(IDC_PBC_PLAY, IDB_PBC_PLAY, 5601);
        for (UINT id : playing)
            Enable(id, FALSE);
        Enable(IDC_PBC_LOOP_CANCEL, FALSE);
        ResetLoopPoint();
        break;
    case 1:
        m_nPlayState = 1;
        SetFace(IDC_PBC_PLAY, IDB_PBC_PAUSE, 5602);
        for (UINT id : playing)
            Enable(id, TRUE);
        // The sound button is not in the list above, so state 0 leaves it as it was.
        Enable(IDC_PBC_SOUND, TRUE);
        Enable(IDC_PBC_LOOP_PLAY, FALSE);
        ResetLoopPoint();
        SetSoundButton(m_bSound);
        break;
    case 2:
        m_nPlayState = 0;
        SetFace(IDC_PBC_PLAY, IDB_PBC_PLAY, 5601);
        Enable(IDC_PBC_PLAY, TRUE);
        for (UINT id : {IDC_PBC_MINUTE_BACK, IDC_PBC_MINUTE_FORWARD, IDC_PBC_CAPTURE, IDC_PBC_CLIP,
                        IDC_PBC_STEP, IDC_PBC_LOOP_POINT, IDC_PBC_LOOP_PLAY})
            Enable(id, FALSE);
        ResetLoopPoint();
        break;
    default:
        // An unknown state changes nothing, including the loop and backup buttons below.
        return;
    }
    const IPlaybackPageState* page = PbHost().m_pPageState;
    // Without a page state the panel assumes normal playback but gives no backup right.
    const BOOL normal = page ? page->NormalPlayback() : TRUE;
    for (UINT id : kLoopButtons)
        Button(id).ShowWindow(normal ? SW_SHOW : SW_HIDE);
    Enable(IDC_PBC_BACKUP, page ? page->BackupRight() : FALSE);
}

void CPlaybackCtrlWnd::SetPlayButton(BOOL showPlay) {
    const IPlaybackPageState* page = PbHost().m_pPageState;
    if (showPlay) {
        SetFace(IDC_PBC_PLAY, IDB_PBC_PLAY, 5601);
        // Step mode keeps 1 although the play face shows, so the next click goes through the
        // branch of OnButton that checks step mode.
        m_nPlayState = page && page->StepMode() ? 1 : 2;
    } else {
        SetFace(IDC_PBC_PLAY, IDB_PBC_PAUSE, 5602);
        m_nPlayState = 1;
    }
}

void CPlaybackCtrlWnd::SetSoundButton(BOOL on) {
    // Remembered so that SetPlayState(1) can put the right face back.
    m_bSound = on;
    SetFace(IDC_PBC_SOUND, on ? IDB_PBC_SOUND_ON : IDB_PBC_SOUND_OFF);
}

void CPlaybackCtrlWnd::SetFullScreenButton(BOOL on) {
    SetFace(IDC_PBC_FULLSCREEN, on ? IDB_PBC_RESTORE : IDB_PBC_FULLSCREEN, on ? 4768 : 4766);
}

// Layouts 1, 2 and 4 light the first, second and third split button, and 0 lights none. Any other
// value leaves both the buttons and the stored layout as they are.
void CPlaybackCtrlWnd::SetSplitButtons(int layout) {
    int marked;
    switch (layout) {
    case 0:
        marked = -1;
        break;
    case 1:
        marked = 0;
        break;
    case 2:
        marked = 1;
        break;
    case 4:
        marked = 2;
        break;
    default:
        return; // not a layout with a button
    }
    m_nSplitLayout = layout;
    const UINT ids[3] = {IDC_PBC_SPLIT4, IDC_PBC_SPLIT9, IDC_PBC_SPLIT16};
    const int set = m_bWide ? IDB_PBC_SPLIT_WIDE : IDB_PBC_SPLIT;
    for (int i = 0; i < 3; ++i) {
        // Each button owns six pictures, three plain and three lit. For the third button, i = 2,
        // the plain ones start at set + 12 and the lit one is set + 15.
        const int normal = set + 6 * i;
        if (i == marked) {
            const int lit = normal + 3;
            // Goes past m_faces and uses one picture for both states; SetFace brings the plain
            // face back when another layout is chosen.
            Button(ids[i]).SetBitmapIds(lit, kFaceKey, lit, kFaceKey);
        } else {
            SetFace(ids[i], normal);
        }
    }
}

void CPlaybackCtrlWnd::SetWideScreen(BOOL wide) {
    m_bWide = wide;
    // Replays the current layout, so that the buttons take their pictures from the other set.
    SetSplitButtons(m_nSplitLayout);
}

// ---- commands ----

LRESULT CPlaybackCtrlWnd::OnButton(WPARAM wParam, LPARAM) {
    // Commands for the parent are posted and run after this handler; those for the page are sent
    // and are done when the call returns.
    const UINT id = static_cast<UINT>(wParam);
    CWnd* parent = GetParent();
    const IPlaybackPageState* page = PbHost().m_pPageState;
    const BOOL stepMode = page && page->StepMode();
    switch (id) {
    case IDC_PBC_FULLSCREEN:
        if (parent)
            parent->PostMessage(WM_PBC_FULLSCREEN, 0, 0);
        break;
    case IDC_PBC_SPLIT4:
    case IDC_PBC_SPLIT9:
    case IDC_PBC_SPLIT16:
    case IDC_PBC_STOP:
    case IDC_PBC_MINUTE_BACK:
    case IDC_PBC_MINUTE_FORWARD:
    case IDC_PBC_SOUND:
        if (parent)
            parent->PostMessage(WM_PLAYBTN_CLICK, id, 0);
        break;
    case IDC_PBC_DISPLAY_MODE:
        ToggleModePopup();
        break;
    case IDC_PBC_PLAY:
        // The state becomes 1 at once, without waiting for the parent to answer, so a second quick
        // click already counts as a pause.
        if (m_nPlayState == 0 || m_nPlayState == 2) {
            if (parent)
                parent->PostMessage(WM_PLAYBTN_CLICK, IDC_PBC_PLAY, 0);
            m_nPlayState = 1;
        } else if (m_nPlayState == 1 && parent) {
            // In single-frame mode the button resumes normal playback instead of pausing.
            parent->PostMessage(WM_PLAYBTN_CLICK, stepMode ? IDC_PBC_PLAY : IDC_PBC_PAUSE, 0);
        }
        break;
    case IDC_PBC_STEP:
        if (Page())
            ::SendMessage(Page(), WM_PBC_STEP, 0, 0);
        break;
    case IDC_PBC_LOOP_POINT:
        OnLoopPoint();
        break;
    case IDC_PBC_LOOP_PLAY:
        if (Page())
            ::SendMessage(Page(), WM_PBC_LOOP_PLAY, 0, 0);
        break;
    case IDC_PBC_LOOP_CANCEL:
        OnCancelLoop();
        break;
    case IDC_PBC_LOOP_SAVE:
        // The export is an optional hook. Without a page state it gets kPbNoTime for both ends and
        // 15 as the record types.
        if (PbHost().m_pfnOpenClipExport) {
            const PbTime start = page ? page->LoopStart() : NoTime();
            const PbTime end = page ? page->LoopEnd() : NoTime();
            PbHost().m_pfnOpenClipExport(this, start, end, page ? page->RecordTypes() : 15);
        }
        break;
    default:
        break;
    }
    return 0;
}

void CPlaybackCtrlWnd::OnLoopPoint() {
    HWND bar = PbHost().m_hTimeBarWnd;
    // The button works in two steps. The first click sets point A and turns the button into the
    // end-point button; the second asks for point B. m_bAPoint tells which step is due.
    if (!m_bAPoint) {
        if (bar)
            ::SendMessage(bar, WM_PLAYBAR_SET_REPEAT_A, 0, 0);
        SetFace(IDC_PBC_LOOP_POINT, IDB_PBC_LOOP_END, 5623);
        m_bAPoint = TRUE;
        Enable(IDC_PBC_LOOP_CANCEL, TRUE);
        return;
    }
    // The time bar answers non-zero when it took its current time as point B (after A).
    if (!bar || !::SendMessage(bar, WM_PLAYBAR_SET_REPEAT_B, 0, 0))
        return; // refused: the next click tries the end point again
    for (UINT id : {IDC_PBC_LOOP_PLAY, IDC_PBC_LOOP_CANCEL, IDC_PBC_LOOP_SAVE})
        Enable(id, TRUE);
    // Stays disabled while the loop stands; OnCancelLoop or SetPlayState(1) enables it again.
    Enable(IDC_PBC_LOOP_POINT, FALSE);
    ResetLoopPoint();
    m_bAPoint = FALSE;
}

void CPlaybackCtrlWnd::OnCancelLoop() {
    Enable(IDC_PBC_LOOP_POINT, TRUE);
    // Sent, so the page has dealt with the cancel before the three loop buttons are disabled
    // below.
    if (Page())
        ::SendMessage(Page(), WM_PBC_LOOP_CANCEL, 0, 0);
    ResetLoopPoint();
    m_bAPoint = FALSE;
    for (UINT id : {IDC_PBC_LOOP_PLAY, IDC_PBC_LOOP_CANCEL, IDC_PBC_LOOP_SAVE})
        Enable(id, FALSE);
}

BOOL CPlaybackCtrlWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    // The two speed buttons report through WM_COMMAND, unlike the buttons handled in OnButton.
    if (id != IDC_PBC_SPEED_DOWN && id != IDC_PBC_SPEED_UP)
        return CWnd_AP::OnCommand(wParam, lParam);
    const IPlaybackPageState* page = PbHost().m_pPageState;
    // In step mode the click counts as handled, but the level stays.
    if (page && page->StepMode())
        return TRUE;
    int level = m_nSpeed;
    if (id == IDC_PBC_SPEED_DOWN && level > -3)
        --level;
    if (id == IDC_PBC_SPEED_UP && level < 3)
        ++level;
    ChangeSpeed(level, false); // the page hears the level even when it was at its bound
    return TRUE;
}

// Does not check the level: callers keep it within -3 to 3, outside of which the display would be
// blank. Only the speed rectangle is repainted.
void CPlaybackCtrlWnd::ChangeSpeed(int level, bool post) {
    m_nSpeed = level;
    InvalidateRect(SpeedRect(), FALSE);
    if (!Page())
        return;
    if (post)
        ::PostMessage(Page(), WM_PBC_SPEED, 0, level);
    else
        ::SendMessage(Page(), WM_PBC_SPEED, 0, level);
}

void CPlaybackCtrlWnd::OnLButtonDown(UINT flags, CPoint p) {
    const IPlaybackPageState* page = PbHost().m_pPageState;
    if (SpeedRect().PtInRect(p) && !(page && page->StepMode())) {
        m_bSpeedPressed = TRUE;
        SetCapture(); // the release outside the display must reach the panel too
    }
    CWnd_AP::OnLButtonDown(flags, p);
}

void CPlaybackCtrlWnd::OnLButtonUp(UINT flags, CPoint p) {
    const BOOL pressed = m_bSpeedPressed;
    m_bSpeedPressed = FALSE;
    // Only the panel's own capture is released, not one that another window holds.
    if (GetCapture() == this)
        ReleaseCapture();
    // Press and release must both fall on the display to return to normal speed, so dragging off
    // it cancels the click.
    if (pressed && SpeedRect().PtInRect(p))
        ChangeSpeed(0, true);
    CWnd_AP::OnLButtonUp(flags, p);
}

BOOL CPlaybackCtrlWnd::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) {
    CPoint p;
    ::GetCursorPos(&p);
    ScreenToClient(&p);
    if (m_bSpeedPressed || SpeedRect().PtInRect(p)) {
        HCURSOR hand = ::LoadCursor(AfxGetResourceHandle(), MAKEINTRESOURCE(IDC_PBC_HAND));
        if (hand) {
            ::SetCursor(hand);
            // TRUE ends the cursor handling; otherwise the base class would set its own. Without
            // the hand picture the base class decides.
            return TRUE;
        }
    }
    return CWnd_AP::OnSetCursor(wnd, hitTest, message);
}

LRESULT CPlaybackCtrlWnd::OnVolume(WPARAM volume, LPARAM) {
    if (Page())
        ::PostMessage(Page(), WM_PBC_VOLUME, volume, 0);
    return 0;
}

LRESULT CPlaybackCtrlWnd::OnDisplayMode(WPARAM mode, LPARAM) {
    // Any non-zero mode counts as 1, and the manager then applies it to all windows.
    m_nDisplayMode = mode ? 1 : 0;
    Button(IDC_PBC_DISPLAY_MODE).SetWindowText(PbLoadStr(m_nDisplayMode ? 5307 : 5003));
    if (PbHost().m_pManager)
        PbHost().m_pManager->SetDisplayModeAll(m_nDisplayMode);
    return 0;
}
