// A small program that shows the window layer at work: a skinned top-level window with child
// windows, Chinese and Latin text, bitmaps, a moving picture in a child window and a popup; and the
// class library on top of it: a frame with a menu bar, a docked tool bar and a status bar, a modal
// dialog from a resource template with data exchange, and a popup menu.
#include "platform/gui/gdi.h"
#include "platform/gui/menu.h"
#include "platform/mfc/frame.h"
#include "platform/mfc/mfc.h"
#include "platform/win32/win32.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr UINT_PTR kTickTimer = 1;
constexpr UINT_PTR kQuitTimer = 2;
// Counted up by the tick timer in MainProc and read by VideoProc, where it sets both the box's
// position and the number shown.
int g_frame = 0;
// The pane that each tick repaints. The layered popup shares its window class but is not
// invalidated by the tick.
HWND g_video = nullptr;
// Since the quit timer does the writing, a snapshot needs --seconds above 0 as well.
const char* g_snapshot = nullptr; // written when the quit timer fires
bool g_saved = false;
bool g_autoMenu = false; // open the dialog's popup menu by itself (for the snapshot)

// Esc and the menu's Quit destroy the window, and WM_DESTROY then posts the quit message. The quit
// timer posts it directly and leaves the window standing for main to destroy.
LRESULT CALLBACK MainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_NCHITTEST: {
        // A skinned caption: the top 28 pixels drag the window, the box at the right closes it.
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // The hit test comes in screen coordinates, while the caption is measured from the client
        // area's top left corner. In the 640 pixel wide window, x from 613 on is the close zone, a
        // little larger than the white box painted there.
        ScreenToClient(hwnd, &p);
        RECT client;
        GetClientRect(hwnd, &client);
        if (p.y < 28) {
            return p.x > client.right - 28 ? HTCLOSE : HTCAPTION;
        }
        return HTCLIENT;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT client;
        GetClientRect(hwnd, &client);
        // Vertex colours have 16 bits a channel, so 0x3000 stands for 48 of 255. The caption runs
        // from RGB(16, 48, 96) at the top to RGB(48, 96, 176) at row 28.
        TRIVERTEX v[2] = {{0, 0, 0x1000, 0x3000, 0x6000, 0}, {client.right, 28, 0x3000, 0x6000, 0xB000, 0}};
        GRADIENT_RECT g{0, 1};
        GradientFill(dc, v, 2, &g, 1, GRADIENT_FILL_RECT_V);
        RECT body{0, 28, client.right, client.bottom};
        FillRect(dc, &body, GetSysColorBrush(COLOR_3DFACE));
        // Without this each text would paint a box of the background colour over the gradient.
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(255, 255, 255));
        // A negative height asks for the size of the characters themselves, not of the line cell.
        // The GB2312 character set goes with the Chinese text, which is written as byte escapes.
        HFONT caption = CreateFont(-14, 0, 0, 0, FW_BOLD, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, "Tahoma");
        // Keeps the font the DC came with. It is selected again at the end, so that neither of the
        // two fonts is in use when it is deleted.
        HGDIOBJ old = SelectObject(dc, caption);
        RECT title{8, 0, client.right - 30, 28};
        DrawText(dc, "Tavo-2000  \xca\xd3\xc6\xb5\xbc\xe0\xbf\xd8", -1, &title, DT_SINGLELINE | DT_VCENTER);
        RECT close{client.right - 24, 6, client.right - 8, 22};
        FillRect(dc, &close, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        SetTextColor(dc, RGB(0, 0, 0));
        HFONT text =
            CreateFont(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, "\xcb\xce\xcc\xe5");
        SelectObject(dc, text);
        RECT line{12, 40, client.right - 12, 60};
        DrawText(dc, "\xc2\xbc\xcf\xf1\xd6\xd0 / Recording: 16 cameras, 2 alarms", -1, &line, DT_SINGLELINE);
        RECT note{12, 64, 260, 120};
        DrawText(dc, "A longer note that wraps at word boundaries inside its box, \xd6\xd0\xce\xc4 too.", -1,
                 &note, DT_WORDBREAK);
        // A bitmap drawn through a memory DC, and the same stretched with a colour key.
        HDC memory = CreateCompatibleDC(dc);
        HBITMAP picture = CreateCompatibleBitmap(dc, 16, 16);
        HGDIOBJ oldBitmap = SelectObject(memory, picture);
        RECT all{0, 0, 16, 16};
        HBRUSH magenta = CreateSolidBrush(RGB(255, 0, 255));
        FillRect(memory, &all, magenta);
        HBRUSH orange = CreateSolidBrush(RGB(240, 140, 20));
        SelectObject(memory, orange);
        Ellipse(memory, 1, 1, 15, 15);
        // The plain copy shows the magenta corners around the circle. The stretched one doubles
        // the size to 32x32 and leaves out pixels that match the key, so the key must equal the
        // magenta brush's colour exactly.
        BitBlt(dc, 12, 130, 16, 16, memory, 0, 0, SRCCOPY);
        TransparentBlt(dc, 40, 122, 32, 32, memory, 0, 0, 16, 16, RGB(255, 0, 255));
        // A bitmap cannot be deleted while a DC holds it, so the DC's first bitmap goes back in
        // before that.
        SelectObject(memory, oldBitmap);
        DeleteObject(picture);
        DeleteObject(magenta);
        DeleteObject(orange);
        DeleteDC(memory);
        SelectObject(dc, old);
        DeleteObject(caption);
        DeleteObject(text);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_TIMER:
        if (wParam == kTickTimer) {
            ++g_frame;
            // No erase is asked for, because VideoProc covers the whole client area itself;
            // erasing first would flicker.
            InvalidateRect(g_video, nullptr, FALSE);
        } else if (wParam == kQuitTimer) {
            // The timer may fire inside the dialog's or the menu's loop: save what shows, then leave
            // every loop through the quit message.
            KillTimer(hwnd, kQuitTimer);
            // The picture is taken before the quit message goes out, while the windows are still
            // on the desktop.
            if (g_snapshot != nullptr) {
                g_saved = gui::SaveDesktopPng(g_snapshot);
            }
            PostQuitMessage(0);
        }
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_ESCAPE) {
            DestroyWindow(hwnd);
        }
        return 0;
    case WM_CONTEXTMENU: {
        // A right click shows a popup menu; "Quit" closes the demo.
        HMENU menu = CreatePopupMenu();
        AppendMenu(menu, MF_STRING, 100, "\xb2\xa5\xb7\xc5 Play");
        AppendMenu(menu, MF_STRING | MF_CHECKED, 101, "Show clock");
        AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenu(menu, MF_STRING, 102, "Quit\tEsc");
        // TPM_RETURNCMD makes the call return the chosen id instead of sending WM_COMMAND. It
        // returns 0 when the menu is dismissed, which matches no item below.
        const UINT chosen = UINT(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, GET_X_LPARAM(lParam),
                                                GET_Y_LPARAM(lParam), 0, hwnd, nullptr));
        DestroyMenu(menu);
        if (chosen == 102) {
            DestroyWindow(hwnd);
        }
        return 0;
    }
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

// A stand-in for a video pane: a moving test picture.
LRESULT CALLBACK VideoProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_PAINT) {
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT client;
    GetClientRect(hwnd, &client);
    const int bars = 8;
    static const COLORREF colours[bars] = {RGB(192, 192, 192), RGB(192, 192, 0), RGB(0, 192, 192),
                                           RGB(0, 192, 0),     RGB(192, 0, 192), RGB(192, 0, 0),
                                           RGB(0, 0, 192),     RGB(16, 16, 16)};
    for (int i = 0; i < bars; ++i) {
        // Multiplying before dividing makes each bar start where the last one ended, and the
        // eighth end exactly at the right edge. At a width of 100 the edges fall at 0, 12, 25, 37
        // and so on, without gaps.
        RECT bar{client.right * i / bars, 0, client.right * (i + 1) / bars, client.bottom};
        HBRUSH brush = CreateSolidBrush(colours[i]);
        FillRect(dc, &bar, brush);
        DeleteObject(brush);
    }
    // Maps the sine from -1..1 to 0..1 and then to the width less the box's own 20 pixels, so the
    // box stays inside. In the 320 pixel pane frame 0 gives x = 150; a full swing takes about 63
    // frames, some 2.5 seconds at 40 ms a tick.
    const int x = int((std::sin(g_frame / 10.0) + 1) / 2 * (client.right - 20));
    RECT box{x, client.bottom / 2 - 10, x + 20, client.bottom / 2 + 10};
    FillRect(dc, &box, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    char clock[32];
    std::snprintf(clock, sizeof clock, "frame %d", g_frame);
    // The counter gets a black box behind it, which keeps it readable over the bright bars.
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, RGB(0, 0, 0));
    SetTextColor(dc, RGB(255, 255, 255));
    TextOut(dc, 4, 4, clock, int(std::strlen(clock)));
    EndPaint(hwnd, &ps);
    return 0;
}

// The controls count on from 201, so IDC_ADDRESS is 208. The numbers have to agree with those in
// the registered resources.
enum : UINT {
    IDR_FRAME = 128,
    IDR_POPUP = 129,
    IDD_CHANNEL = 200,
    IDC_NAME = 201,
    IDC_PORT,
    IDC_RECORD,
    IDC_MAIN,
    IDC_SUB,
    IDC_RESOLUTION,
    IDC_BRIGHTNESS,
    IDC_ADDRESS,
    ID_CHANNEL = 300,
    ID_EXIT = 301,
    ID_PLAY = 310
};

// The channel settings dialog: its fields go in and out through data exchange.
class CChannelDlg : public CDialog {
public:
    CChannelDlg(CWnd* parent) : CDialog(IDD_CHANNEL, parent) {}
    // The initial values are what the dialog shows first; after OK the fields hold what the user
    // entered.
    CString m_name = "\xc7\xb0\xc3\xc5 Gate";
    int m_port = 37777;
    int m_record = BST_CHECKED;
    // Zero-based place of the chosen button within the radio group that starts at IDC_MAIN.
    int m_stream = 0;
    int m_resolution = 2;
    int m_brightness = 60;
    DWORD m_address = MAKEIPADDRESS(192, 168, 1, 64);

protected:
    BOOL OnInitDialog() override {
        // The list must be filled before the base class call below, which runs the data exchange:
        // an empty list has no item 2 to select.
        CComboBox* resolution = GetDlgItemAs<CComboBox>(IDC_RESOLUTION);
        for (const char* item : {"CIF", "D1", "720P", "1080P"}) {
            resolution->AddString(item);
        }
        SendDlgItemMessage(IDC_BRIGHTNESS, TBM_SETRANGE, TRUE, MAKELPARAM(0, 100));
        CDialog::OnInitDialog();
        if (g_autoMenu) {
            // The menu waits for a timer because tracking it here would hold up the dialog before
            // it is shown.
            SetTimer(1, 300);
        }
        return TRUE;
    }
    // Runs in both directions, fields to controls at the start and back on OK. Each DDV check
    // directly follows the DDX of its own control, since a failed check puts the focus on the
    // control exchanged last and keeps the dialog open.
    void DoDataExchange(CDataExchange* dx) override {
        DDX_Text(dx, IDC_NAME, m_name);
        DDV_MaxChars(dx, m_name, 32);
        DDX_Text(dx, IDC_PORT, m_port);
        DDV_MinMaxInt(dx, m_port, 1, 65535);
        DDX_Check(dx, IDC_RECORD, m_record);
        DDX_Radio(dx, IDC_MAIN, m_stream);
        DDX_CBIndex(dx, IDC_RESOLUTION, m_resolution);
        DDX_Slider(dx, IDC_BRIGHTNESS, m_brightness);
        DDX_IPAddress(dx, IDC_ADDRESS, m_address);
    }
    void OnTimer(UINT_PTR id) {
        // Stopped first, because the menu runs its own message loop, in which a further tick would
        // open a second menu.
        KillTimer(id);
        CRect r;
        GetWindowRect(&r);
        ShowPopup(CPoint(r.left - 90, r.top + 60));
    }
    void OnContextMenu(CWnd*, CPoint p) { ShowPopup(p); }
    void ShowPopup(CPoint p) {
        CMenu menu;
        if (!menu.LoadMenu(IDR_POPUP)) {
            return;
        }
        const UINT chosen =
            menu.GetSubMenu(0)->TrackPopupMenu(TPM_RETURNCMD | TPM_RIGHTBUTTON, p.x, p.y, this);
        if (chosen != 0) {
            std::fprintf(stderr, "guidemo: popup command %u\n", chosen);
        }
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CChannelDlg, CDialog)
ON_WM_TIMER()
ON_WM_CONTEXTMENU()
END_MESSAGE_MAP()

// A frame with the menu bar of the resources, a tool bar docked at its top and a status bar.
class CDemoFrame : public CFrameWnd {
public:
    CToolBar m_toolBar;
    CStatusBar m_statusBar;
    CWnd m_view;
    CBitmap m_strip;

protected:
    int OnCreate(LPCREATESTRUCT cs) {
        // The base class goes first, as the bars below need a working frame window as parent.
        // Returning -1 here or further down cancels the creation, and main then ends with exit
        // code 1.
        if (CFrameWnd::OnCreate(cs) == -1) {
            return -1;
        }
        // Three 16x15 images on the tool bar's transparent grey.
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        // Image i covers x from 16 * i to 16 * i + 15, so the three shapes at x = 2, 20 and 34
        // fall into images 0, 1 and 2.
        m_strip.CreateBitmap(48, 15, 1, 32, nullptr);
        CBitmap* old = dc.SelectObject(&m_strip);
        dc.FillSolidRect(0, 0, 48, 15, RGB(192, 192, 192));
        dc.FillSolidRect(2, 2, 12, 11, RGB(0, 90, 170));
        dc.FillSolidRect(20, 3, 8, 9, RGB(20, 150, 40));
        dc.FillSolidRect(34, 2, 12, 11, RGB(180, 30, 30));
        // The strip has to leave the DC before the tool bar can use it.
        dc.SelectObject(old);
        // Separators take no image: ID_CHANNEL gets image 0, ID_PLAY image 1 and ID_EXIT image 2.
        // A new button needs its image at the matching place in the strip.
        const UINT buttons[] = {ID_CHANNEL, ID_SEPARATOR, ID_PLAY, ID_EXIT};
        if (!m_toolBar.Create(this) || !m_toolBar.SetBitmap(m_strip) || !m_toolBar.SetButtons(buttons, 4)) {
            return -1;
        }
        m_toolBar.SetWindowText("Tools");
        // The leading separator makes pane 0 the stretching text pane, which the "Ready" text goes
        // to.
        const UINT indicators[] = {ID_SEPARATOR, ID_INDICATOR_CAPS, ID_INDICATOR_NUM};
        if (!m_statusBar.Create(this) || !m_statusBar.SetIndicators(indicators, 3)) {
            return -1;
        }
        m_statusBar.SetPaneText(0, "\xbe\xcd\xd0\xf7 Ready");
        LPCSTR viewClass = AfxRegisterWndClass(0, nullptr, GetSysColorBrush(COLOR_APPWORKSPACE));
        // The empty rectangle is enough, since the frame's layout gives the window with the id
        // AFX_IDW_PANE_FIRST the room that the bars leave.
        if (!m_view.CreateEx(WS_EX_CLIENTEDGE, viewClass, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this,
                             AFX_IDW_PANE_FIRST)) {
            return -1;
        }
        // The frame has to offer docking sites and the bar has to accept them before
        // DockControlBar can place it.
        EnableDocking(CBRS_ALIGN_ANY);
        m_toolBar.EnableDocking(CBRS_ALIGN_ANY);
        DockControlBar(&m_toolBar);
        return 0;
    }
    void OnChannel() {
        CChannelDlg dlg(this);
        if (dlg.DoModal() == IDOK) {
            // The name is held in GBK and converted to UTF-8 for the terminal.
            std::fprintf(stderr, "guidemo: channel \"%s\" port %d stream %d\n",
                         win32::GbkToUtf8(dlg.m_name.GetString()).c_str(), dlg.m_port, dlg.m_stream);
        }
    }
    void OnExit() { PostQuitMessage(0); }
    // Empty on purpose of the command itself: the class library greys out menu items and buttons
    // whose command has no handler.
    void OnPlay() {}
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CDemoFrame, CFrameWnd)
ON_WM_CREATE()
ON_COMMAND(ID_CHANNEL, OnChannel)
ON_COMMAND(ID_EXIT, OnExit)
ON_COMMAND(ID_PLAY, OnPlay)
END_MESSAGE_MAP()

} // namespace

extern "C" const gui::ResourceTable* GuiDemoResources();

int main(int argc, char** argv) {
    // 0 means no time limit. Text that is not a number also becomes 0 through atoi.
    int seconds = 0;
    const char* snapshot = nullptr;
    bool headless = false;
    const char* language = nullptr;
    for (int i = 1; i < argc; ++i) {
        // An option that lacks its value at the end of the line fails this test and ends in the
        // usage text with exit code 2.
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            seconds = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--snapshot") == 0 && i + 1 < argc) {
            snapshot = argv[++i];
        } else if (std::strcmp(argv[i], "--headless") == 0) {
            headless = true;
        } else if (std::strcmp(argv[i], "--language") == 0 && i + 1 < argc) {
            language = argv[++i];
        } else {
            std::fprintf(
                stderr,
                "usage: guidemo [--headless] [--seconds N] [--snapshot FILE.png] [--language enu]\n"
                "Shows a skinned window with child windows, text, bitmaps and a moving picture.\n"
                "Drag the caption to move it, right-click for a menu, Esc or the close box to quit.\n");
            return 2;
        }
    }
    gui::SetDesktopSize(800, 600);
    // When no display can be started the demo carries on as if headless.
    const bool shown = !headless && gui::StartDisplay();
    AfxWinInit();
    gui::RegisterResources(nullptr, GuiDemoResources());
    // The program's texts are Chinese; a language library switches them (and the window layer's).
    HMODULE translation = nullptr;
    if (language != nullptr) {
        std::string code = language;
        for (char& c : code) {
            // The cast matters because toupper is undefined for negative char values. "enu"
            // becomes "ENU" and the library name "guidemoENU.dll".
            c = char(std::toupper(static_cast<unsigned char>(c)));
        }
        translation = LoadLibrary(("guidemo" + code + ".dll").c_str());
        if (translation == nullptr) {
            std::fprintf(stderr, "guidemo: no language library for %s\n", language);
            gui::StopDisplay();
            return 2;
        }
        // Has to happen before the frame is created, so that its menu and the dialog come from the
        // translation.
        AfxSetResourceHandle(translation);
    }
    g_snapshot = snapshot;
    g_autoMenu = snapshot != nullptr;
    std::fprintf(stderr, "guidemo: %s\n", shown ? "shown on the display" : "headless");
    WNDCLASS main{};
    main.lpfnWndProc = MainProc;
    main.lpszClassName = "GuiDemoMain";
    RegisterClass(&main);
    WNDCLASS video{};
    video.lpfnWndProc = VideoProc;
    video.lpszClassName = "GuiDemoVideo";
    RegisterClass(&video);
    // WS_CLIPCHILDREN keeps the body fill in WM_PAINT from painting over the video pane.
    HWND top = CreateWindowEx(0, "GuiDemoMain", "Tavo-2000", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 60, 40,
                              640, 480, nullptr, nullptr, nullptr, nullptr);
    g_video = CreateWindowEx(0, "GuiDemoVideo", "", WS_CHILD | WS_VISIBLE, 300, 130, 320, 240, top, nullptr,
                             nullptr, nullptr);
    // Owned by the top window, so it goes away together with it. The alpha of 200 out of 255 lets
    // about a fifth of what lies beneath show through.
    HWND popup = CreateWindowEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_LAYERED, "GuiDemoVideo", "",
                                WS_POPUP | WS_VISIBLE, 30, 460, 200, 120, top, nullptr, nullptr, nullptr);
    SetLayeredWindowAttributes(popup, 0, 200, LWA_ALPHA);
    // A window with the default frame, as dialogs have before skins paint over them.
    WNDCLASS plain{};
    plain.lpfnWndProc = DefWindowProc;
    plain.lpszClassName = "GuiDemoPlain";
    // A system colour is passed as its index plus one, as a zero brush would mean no background at
    // all.
    plain.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_3DFACE + 1);
    RegisterClass(&plain);
    CreateWindowEx(WS_EX_CLIENTEDGE, "GuiDemoPlain", "\xc9\xe8\xd6\xc3 Settings",
                   WS_OVERLAPPEDWINDOW | WS_VISIBLE, 90, 300, 240, 140, nullptr, nullptr, nullptr, nullptr);
    // The class library's frame, which opens its settings dialog at once.
    auto* frame = new CDemoFrame;
    if (!frame->Create(nullptr, "\xc2\xbc\xcf\xf1\xb9\xdc\xc0\xed Recorder", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                       CRect(300, 200, 790, 590), nullptr, MAKEINTRESOURCE(IDR_FRAME))) {
        std::fprintf(stderr, "guidemo: the frame could not be created\n");
        gui::StopDisplay();
        return 1;
    }
    // Posted, not sent: the modal dialog would otherwise block here before the timers are set. It
    // opens once the loop below runs, and its own loop keeps serving the timers.
    frame->PostMessage(WM_COMMAND, ID_CHANNEL);
    SetTimer(top, kTickTimer, 40, nullptr);
    if (seconds > 0) {
        SetTimer(top, kQuitTimer, UINT(seconds * 1000), nullptr);
    }
    MSG msg;
    while (GetMessage(&msg, nullptr, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    frame->DestroyWindow(); // the frame deletes itself
    // The window is already gone after Esc or Quit, but still there after the quit timer or the
    // frame's exit command.
    if (IsWindow(top)) {
        DestroyWindow(top);
    }
    gui::StopDisplay();
    if (translation != nullptr) {
        // The resource handle is reset before the library is unloaded, so that it does not point
        // to a freed module.
        AfxSetResourceHandle(nullptr);
        FreeLibrary(translation);
    }
    // A snapshot that was asked for but not written, also because the demo was closed early, shows
    // in the exit code.
    if (snapshot != nullptr && !g_saved) {
        return 1;
    }
    return 0;
}
