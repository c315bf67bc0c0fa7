// Shows the file-open dialog on the display and chooses a real file with synthetic input: into the
// "clips" folder by double click, then the name typed and Enter. Exits 0 when the dialog returned that
// file and it reads back, 1 otherwise. The program folder (TAVO_HOME) maps E: to a folder holding
// clips/front.avi with the text "sample".
#include "platform/gui/commctrl.h"
#include "platform/gui/commdlg.h"
#include "platform/gui/user.h"
#include "platform/win32/win32.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

std::vector<std::function<bool()>> g_steps;
size_t g_step = 0;
int g_ticks = 0;
bool g_stalled = false;

HWND Dialog() {
    HWND active = GetActiveWindow();
    return active != nullptr && GetDlgItem(active, IDC_FILE_LIST) != nullptr ? active : nullptr;
}

int FindRow(const char* name) {
    LVFINDINFO find{};
    find.flags = LVFI_STRING;
    find.psz = name;
    return int(SendDlgItemMessage(Dialog(), IDC_FILE_LIST, LVM_FINDITEM, WPARAM(-1),
                                  reinterpret_cast<LPARAM>(&find)));
}

void Press(UINT vk) {
    gui::InjectKey(vk, true);
    gui::InjectKey(vk, false);
}

void CALLBACK Tick(HWND owner, UINT, UINT_PTR id, DWORD) {
    if (++g_ticks > 1500) { // 30 s: give up, Esc out of whatever is open
        g_stalled = true;
        Press(VK_ESCAPE);
        return;
    }
    if (g_step < g_steps.size() && g_steps[g_step]()) {
        ++g_step;
    }
    if (g_step >= g_steps.size()) {
        KillTimer(owner, id);
    }
}

} // namespace

int main() {
    gui::SetDesktopSize(800, 600);
    if (!gui::StartDisplay()) {
        std::fprintf(stderr, "file-open-e2e: no display\n");
        return 1;
    }
    WNDCLASS cls{};
    cls.lpfnWndProc = DefWindowProc;
    cls.lpszClassName = "FileOpenE2E";
    RegisterClass(&cls);
    HWND owner = CreateWindowEx(0, "FileOpenE2E", "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 300, 200,
                                nullptr, nullptr, nullptr, nullptr);

    g_steps = {
        [] { return Dialog() != nullptr && FindRow("clips") >= 0; },
        [] {
            HWND list = GetDlgItem(Dialog(), IDC_FILE_LIST);
            RECT r{};
            r.left = LVIR_LABEL;
            SendMessage(list, LVM_GETITEMRECT, FindRow("clips"), reinterpret_cast<LPARAM>(&r));
            POINT p{r.left + 4, (r.top + r.bottom) / 2};
            ClientToScreen(list, &p);
            gui::InjectMouseMove(p.x, p.y);
            for (int i = 0; i < 2; ++i) {
                gui::InjectMouseButton(gui::MouseButton::Left, true);
                gui::InjectMouseButton(gui::MouseButton::Left, false);
            }
            return true;
        },
        [] { return FindRow("front.avi") >= 0; },
        [] {
            HWND name = GetDlgItem(Dialog(), IDC_FILE_NAME);
            SetWindowText(name, "");
            SetFocus(name);
            gui::InjectText("front.avi");
            Press(VK_RETURN);
            return true;
        },
    };
    SetTimer(owner, 1, 20, Tick);

    char file[MAX_PATH] = "";
    OPENFILENAME ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = "Video (*.avi)\0*.avi\0All files\0*.*\0";
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrInitialDir = "E:\\";
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
    const BOOL chosen = GetOpenFileName(&ofn);
    KillTimer(owner, 1);

    std::string content;
    if (chosen) {
        HANDLE h = CreateFile(file, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            char buffer[64] = "";
            DWORD got = 0;
            ReadFile(h, buffer, sizeof buffer, &got, nullptr);
            content.assign(buffer, got);
            CloseHandle(h);
        }
    }
    DestroyWindow(owner);
    gui::StopDisplay();
    const bool ok =
        chosen && !g_stalled && std::strcmp(file, "E:\\clips\\front.avi") == 0 && content == "sample";
    std::fprintf(stderr, "file-open-e2e: %s (chosen=%d path=\"%s\" content=\"%s\" step=%zu)\n",
                 ok ? "ok" : "FAILED", chosen, file, content.c_str(), g_step);
    return ok ? 0 : 1;
}
