// The strip of buttons under the play windows: full screen, the split layouts, the picture display
// mode, speed, play and pause, stop, single frame, one minute back and forward, sound, volume and the
// A-B repeat buttons. It holds no playback logic: clicks become messages to its parent (the playback
// container), the page or the time bar, and the page tells it which state to show.
#pragma once

#include "playback/widgets/playwnd_extras.h"
#include "ui/processctrl.h"

#include <map>

enum : UINT {
    // Control ids of the panel (posted to the parent in WM_PLAYBTN_CLICK's wParam).
    IDC_PBC_FULLSCREEN = 8722,
    IDC_PBC_SPLIT4 = 9216,
    IDC_PBC_SPLIT9 = 9728,
    IDC_PBC_SPLIT16 = 10752,
    IDC_PBC_DISPLAY_MODE = 8743,
    IDC_PBC_SPEED_DOWN = 8738,
    IDC_PBC_SPEED_TEXT = 8740,
    IDC_PBC_SPEED_UP = 8739,
    IDC_PBC_PLAY = 8706,
    IDC_PBC_PAUSE = 8707, // posted for a pause; no button has it
    IDC_PBC_STOP = 8708,
    IDC_PBC_STEP = 8737,
    IDC_PBC_MINUTE_BACK = 8709,
    IDC_PBC_MINUTE_FORWARD = 8710,
    IDC_PBC_SOUND = 8720,
    IDC_PBC_LOOP_POINT = 8728,
    IDC_PBC_LOOP_PLAY = 8741,
    IDC_PBC_LOOP_CANCEL = 8736,
    IDC_PBC_LOOP_SAVE = 8742,
    IDC_PBC_CAPTURE = 8711,
    IDC_PBC_CLIP = 8712,
    IDC_PBC_CLOSE = 8723,
    IDC_PBC_BACKUP = 8724,
    IDC_PBC_SPLIT = 8713,
    IDC_PBC_SPARE = 8725,
    IDC_PBC_SPEED_BAR = 4660,
    // Messages of the panel.
    WM_PBC_FULLSCREEN = 0x46E,   // to the parent
    WM_PBC_SPEED = 0x482,        // to the page: lParam the speed level -3..3
    WM_PBC_STEP = 0x4FD,         // to the page
    WM_PBC_LOOP_PLAY = 0x4FE,    // to the page
    WM_PBC_LOOP_CANCEL = 0x522,  // to the page
    WM_PBC_VOLUME = 0x4F3,       // from the volume strip, forwarded to the page
    WM_PBC_DISPLAY_MODE = 0x523, // from the picture-mode popup
};

// Skin pictures of the panel: each button face is a triple (pointer over, normal, disabled).
enum : int {
    IDB_PBC_BACK_LEFT = 238,
    IDB_PBC_BACK_MIDDLE = 239,
    IDB_PBC_BACK_RIGHT = 240,
    IDB_PBC_SPEED_BACK = 1016,
    IDB_PBC_SPEED_THUMB = 286,
    IDB_PBC_SPEED_BAR = 287,
    IDC_PBC_HAND = 283, // cursor
    IDB_PBC_FULLSCREEN = 6100,
    IDB_PBC_RESTORE = 6103,
    IDB_PBC_SPLIT = 6106,      // 4:3 set: per layout button a normal and a marked triple
    IDB_PBC_SPLIT_WIDE = 6124, // the wide set, alike
    IDB_PBC_SPEED_DOWN = 6142,
    IDB_PBC_SPEED_UP = 6145,
    IDB_PBC_PLAY = 6148,
    IDB_PBC_PAUSE = 6151,
    IDB_PBC_STOP = 6154,
    IDB_PBC_STEP = 6157,
    IDB_PBC_MINUTE_BACK = 6160,
    IDB_PBC_MINUTE_FORWARD = 6163,
    IDB_PBC_SOUND_ON = 6166,
    IDB_PBC_SOUND_OFF = 6169,
    IDB_PBC_LOOP_START = 6172,
    IDB_PBC_LOOP_END = 6175,
    IDB_PBC_LOOP_PLAY = 6178,
    IDB_PBC_LOOP_CANCEL = 6181,
    IDB_PBC_LOOP_SAVE = 6184,
    IDB_PBC_HIDDEN = 6187,
    IDB_PBC_MODE_TEXT = 6190,
};

// The display text of a speed level -3..3 ("X1/8" .. "X 8").
const char* PlaybackSpeedText(int level);

// The display-mode button: its text on one line at the left, clear of the drop mark at the right.
class CPlaybackModeButton : public CButtonPlayback {
protected:
    void PaintCaption(CDC* dc, const CString& text, const CRect& item, CRect caption, BOOL pressed,
                      BOOL disabled) override;
};

class CPlaybackCtrlWnd : public CWnd_AP {
    DECLARE_DYNAMIC(CPlaybackCtrlWnd)
public:
    CPlaybackCtrlWnd();
    ~CPlaybackCtrlWnd() override;

    // state 0 stopped, 1 playing, 2 loaded and not playing.
    void SetPlayState(int state);
    void SetPlayButton(BOOL showPlay);
    void SetSoundButton(BOOL on);
    void SetFullScreenButton(BOOL on);
    void SetSplitButtons(int layout);
    void SetWideScreen(BOOL wide);
    void OnDraw(CDC* dc) override;

    int PlayState() const { return m_nPlayState; }
    int SpeedLevel() const { return m_nSpeed; }
    int DisplayMode() const { return m_nDisplayMode; }
    BOOL APointSet() const { return m_bAPoint; }
    BOOL SoundOn() const { return m_bSound; }
    int MarkedSplit() const { return m_nSplitLayout; }
    CButtonST& Button(UINT id);
    CRect SpeedRect() const;
    CDlgSelPlayWndMode& ModePopup() { return m_modePopup; }
    // Where the picture-mode popup opens (screen coordinates).
    CRect PopupRect() const;

    CProcessCtrl_Clk m_speedBar;
    CDlgPBVolume m_volume;

protected:
    BOOL PreTranslateMessage(MSG* msg) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnMove(int x, int y);
    afx_msg void OnShowWindow(BOOL show, UINT status);
    afx_msg void OnDestroy();
    afx_msg void OnLButtonDown(UINT flags, CPoint p);
    afx_msg void OnLButtonUp(UINT flags, CPoint p);
    afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
    afx_msg LRESULT OnButton(WPARAM id, LPARAM);
    afx_msg LRESULT OnVolume(WPARAM volume, LPARAM);
    afx_msg LRESULT OnDisplayMode(WPARAM mode, LPARAM);
    DECLARE_MESSAGE_MAP()

    void SetFace(UINT id, int picture, UINT tip = 0);
    void Enable(UINT id, BOOL enable);
    void ApplyFace(UINT id);
    void ResetLoopPoint();
    void ChangeSpeed(int level, bool post);
    void PlacePopup();
    void ToggleModePopup();
    void OnLoopPoint();
    void OnCancelLoop();
    HWND Page() const;

    enum { kButtons = 21 };
    CButtonPlayback m_buttons[kButtons];
    CButtonST m_btnSpeedDown, m_btnSpeedUp;
    CPlaybackModeButton m_btnMode;
    CButtonPlayback& Slot(int i);
    CDlgSelPlayWndMode m_modePopup;
    int m_nPlayState = 0;
    BOOL m_bAPoint = FALSE;
    BOOL m_bSound = TRUE;
    CStatic m_speedText;
    CFont m_font;
    int m_nSpeed = 0;
    HBITMAP m_hSpeedBack = nullptr;
    HBITMAP m_hBack[3] = {};
    BOOL m_bWide = FALSE;
    int m_nDisplayMode = 0;
    BOOL m_bSpeedPressed = FALSE;
    int m_nSplitLayout = 0;
    std::map<UINT, int> m_faces; // each button's face triple
};
