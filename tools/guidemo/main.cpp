// A small program that shows the window layer at work: a skinned top-level window with child
// windows, Chinese and Latin text, bitmaps, a moving picture in a child window and a popup.
#include "gui/gdi.h"
#include "gui/menu.h"
#include "win32/win32.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr UINT_PTR kTickTimer = 1;
constexpr UINT_PTR kQuitTimer = 2;
int g_frame = 0;
HWND g_video = nullptr;

LRESULT CALLBACK MainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_NCHITTEST: {
        // A skinned caption: the top 28 pixels drag the window, the box at the right closes it.
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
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
        TRIVERTEX v[2] = {{0, 0, 0x1000, 0x3000, 0x6000, 0}, {client.right, 28, 0x3000, 0x6000, 0xB000, 0}};
        GRADIENT_RECT g{0, 1};
        GradientFill(dc, v, 2, &g, 1, GRADIENT_FILL_RECT_V);
        RECT body{0, 28, client.right, client.bottom};
        FillRect(dc, &body, GetSysColorBrush(COLOR_3DFACE));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(255, 255, 255));
        HFONT caption = CreateFont(-14, 0, 0, 0, FW_BOLD, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, "Tahoma");
        HGDIOBJ old = SelectObject(dc, caption);
        RECT title{8, 0, client.right - 30, 28};
        DrawText(dc, "Tavo-2000  \xca\xd3\xc6\xb5\xbc\xe0\xbf\xd8", -1, &title, DT_SINGLELINE | DT_VCENTER);
        RECT close{client.right - 24, 6, client.right - 8, 22};
        FillRect(dc, &close, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        SetTextColor(dc, RGB(0, 0, 0));
        HFONT text = CreateFont(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, "\xcb\xce\xcc\xe5");
        SelectObject(dc, text);
        RECT line{12, 40, client.right - 12, 60};
        DrawText(dc, "\xc2\xbc\xcf\xf1\xd6\xd0 / Recording: 16 cameras, 2 alarms", -1, &line, DT_SINGLELINE);
        RECT note{12, 64, 260, 120};
        DrawText(dc, "A longer note that wraps at word boundaries inside its box, \xd6\xd0\xce\xc4 too.", -1, &note,
                 DT_WORDBREAK);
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
        BitBlt(dc, 12, 130, 16, 16, memory, 0, 0, SRCCOPY);
        TransparentBlt(dc, 40, 122, 32, 32, memory, 0, 0, 16, 16, RGB(255, 0, 255));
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
            InvalidateRect(g_video, nullptr, FALSE);
        } else if (wParam == kQuitTimer) {
            DestroyWindow(hwnd);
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
    static const COLORREF colours[bars] = {RGB(192, 192, 192), RGB(192, 192, 0), RGB(0, 192, 192), RGB(0, 192, 0),
                                           RGB(192, 0, 192),   RGB(192, 0, 0),   RGB(0, 0, 192),   RGB(16, 16, 16)};
    for (int i = 0; i < bars; ++i) {
        RECT bar{client.right * i / bars, 0, client.right * (i + 1) / bars, client.bottom};
        HBRUSH brush = CreateSolidBrush(colours[i]);
        FillRect(dc, &bar, brush);
        DeleteObject(brush);
    }
    const int x = int((std::sin(g_frame / 10.0) + 1) / 2 * (client.right - 20));
    RECT box{x, client.bottom / 2 - 10, x + 20, client.bottom / 2 + 10};
    FillRect(dc, &box, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    char clock[32];
    std::snprintf(clock, sizeof clock, "frame %d", g_frame);
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, RGB(0, 0, 0));
    SetTextColor(dc, RGB(255, 255, 255));
    TextOut(dc, 4, 4, clock, int(std::strlen(clock)));
    EndPaint(hwnd, &ps);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    int seconds = 0;
    const char* snapshot = nullptr;
    bool headless = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            seconds = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--snapshot") == 0 && i + 1 < argc) {
            snapshot = argv[++i];
        } else if (std::strcmp(argv[i], "--headless") == 0) {
            headless = true;
        } else {
            std::fprintf(stderr,
                         "usage: guidemo [--headless] [--seconds N] [--snapshot FILE.png]\n"
                         "Shows a skinned window with child windows, text, bitmaps and a moving picture.\n"
                         "Drag the caption to move it, right-click for a menu, Esc or the close box to quit.\n");
            return 2;
        }
    }
    gui::SetDesktopSize(800, 600);
    const bool shown = !headless && gui::StartDisplay();
    std::fprintf(stderr, "guidemo: %s\n", shown ? "shown on the display" : "headless");
    WNDCLASS main{};
    main.lpfnWndProc = MainProc;
    main.lpszClassName = "GuiDemoMain";
    RegisterClass(&main);
    WNDCLASS video{};
    video.lpfnWndProc = VideoProc;
    video.lpszClassName = "GuiDemoVideo";
    RegisterClass(&video);
    HWND top = CreateWindowEx(0, "GuiDemoMain", "Tavo-2000", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 60, 40, 640,
                              480, nullptr, nullptr, nullptr, nullptr);
    g_video = CreateWindowEx(0, "GuiDemoVideo", "", WS_CHILD | WS_VISIBLE, 300, 130, 320, 240, top, nullptr, nullptr,
                             nullptr);
    HWND popup = CreateWindowEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_LAYERED, "GuiDemoVideo", "", WS_POPUP | WS_VISIBLE,
                                520, 420, 200, 120, top, nullptr, nullptr, nullptr);
    SetLayeredWindowAttributes(popup, 0, 200, LWA_ALPHA);
    // A window with the default frame, as dialogs have before skins paint over them.
    WNDCLASS plain{};
    plain.lpfnWndProc = DefWindowProc;
    plain.lpszClassName = "GuiDemoPlain";
    plain.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_3DFACE + 1);
    RegisterClass(&plain);
    CreateWindowEx(WS_EX_CLIENTEDGE, "GuiDemoPlain", "\xc9\xe8\xd6\xc3 Settings", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                   90, 300, 240, 140, nullptr, nullptr, nullptr, nullptr);
    SetTimer(top, kTickTimer, 40, nullptr);
    if (seconds > 0) {
        SetTimer(top, kQuitTimer, UINT(seconds * 1000), nullptr);
    }
    MSG msg;
    bool saved = false;
    while (GetMessage(&msg, nullptr, 0, 0)) {
        if (msg.message == WM_TIMER && msg.wParam == kQuitTimer && snapshot != nullptr && !saved) {
            saved = gui::SaveDesktopPng(snapshot);
        }
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    gui::StopDisplay();
    if (snapshot != nullptr && !saved) {
        return 1;
    }
    return 0;
}
