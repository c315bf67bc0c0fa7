// The skinned message box: its text (on as many lines as it holds), an icon chosen from the message-box style
// and one or two picture buttons ("确定", "取消"). The application's DoMessageBox runs it for every style
// that carries MB_SKINNED and turns its end into the standard message-box results (SkinnedMessageBox).
#pragma once

#include "ui/buttonst.h"
#include "ui/dlgui.h"

#include <string>
#include <vector>

// The style bit that asks for the skinned box instead of the system's.
inline constexpr UINT MB_SKINNED = 0x80000;

enum : UINT {
    IDD_MSGBOXEX = 684,
    IDC_MSGBOX_ICON = 1425,
    IDC_MSGBOX_TEXT = 1426,
    IDB_MSGBOX_BUTTON = 494,
    IDB_MSGBOX_BUTTON_HOVER = 495,
    IDB_MSGBOX_PLAIN = 685,
    IDB_MSGBOX_INFORMATION = 686,
    IDB_MSGBOX_WARNING = 687,
    IDB_MSGBOX_ERROR = 688,
};

// The icon bitmap of a style: 0x40 information, else 0x20 (warning, question) the warning picture,
// else 0x10 the error picture, else the plain one.
UINT MsgBoxExIcon(UINT style);
// Only OK is shown unless the style asks for OK/Cancel (bit 0x1) or Yes/No (bit 0x4).
BOOL MsgBoxExOneButton(UINT style);
// The standard result of a box of `style` that ended with `dialogResult` (IDOK or another):
// OK/Cancel styles 1 or 2, Yes/No styles 6 or 7, a single-button box always 1.
int MsgBoxExResult(UINT style, INT_PTR dialogResult);
// The window width for a text and an icon of those widths and buttons of `buttonWidth`: the text
// line with the icon and 60 pixels of margins, but at least one button + 90 (one button) or two
// buttons + 60.
int MsgBoxExWidth(int textWidth, int iconWidth, int buttonWidth, BOOL oneButton);
// The lines of a text (split at "\r\n", "\n" or "\r").
std::vector<std::string> MsgBoxExLines(const std::string& text);
// The height the text gets: all of it where it fits in `maxHeight`, else the whole lines (each
// `lineHeight` high) that fit.
int MsgBoxExTextHeight(int textHeight, int lineHeight, int maxHeight);

class CDlgMsgBoxEx : public CDlgUI {
public:
    explicit CDlgMsgBoxEx(CWnd* parent = nullptr);

    BOOL PreTranslateMessage(MSG* msg) override;

    UINT m_nStyle = 0;
    CString m_strText;
    CString m_strText2; // kept empty; not shown
    int m_bOneButton = 1;
    CButtonST m_btnOK;
    CButtonST m_btnCancel;

    // The box's height with one line of text; each further line adds to it.
    static constexpr int kHeight = 130;
    static constexpr int kLineHeight = 15;
    static constexpr int kButtonTop = 64;    // with one line of text
    static constexpr int kScreenMargin = 20; // kept free around a box as large as the screen allows

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    DECLARE_MESSAGE_MAP()

    CBrush m_brush;
    CBitmap m_bmpIcon;
};

// Shows `text` in the skinned box with the buttons and icon of `style` and returns the standard
// result (MsgBoxExResult).
int SkinnedMessageBox(LPCSTR text, UINT style, CWnd* parent = nullptr);
