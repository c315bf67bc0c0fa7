// Gallery pages of the toolkit's second half: the tree grid as the live view's camera tree, the
// percent bars, the progress dialog, the scrolling text and the bordered window. The Latin pages
// switch to the English language library, as the program does.
#include "toolkit_more_pages.h"
#include "toolkit_pages.h"

#include "res/app_resources.h"
#include "ui/dlgui.h"
#include "ui/progressdlg.h"
#include "ui/redrawbound.h"
#include "ui/scrolltext.h"
#include "ui/supergrid.h"
#include "ui/trees.h"

#include "gui/resource.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace {

// The program's own resources in Chinese, the English language library for the Latin pages.
class CLanguage {
public:
    CLanguage() {
        if (!g_chs && (m_english = LoadLibrary("Tavo-2000ENU.DLL")) != nullptr)
            AfxSetResourceHandle(m_english);
    }
    ~CLanguage() {
        if (m_english) {
            AfxSetResourceHandle(nullptr);
            FreeLibrary(m_english);
        }
    }

private:
    HMODULE m_english = nullptr;
};

// A scrolling text that draws itself as the playback information windows do.
class CGalleryScrollText : public CScrollTextWnd {
public:
    void OnDraw(CDC* dc) override {
        CRect client;
        GetClientRect(&client);
        dc->FillSolidRect(&client, RGB(30, 32, 36));
        HGDIOBJ old = ::SelectObject(dc->m_hDC, m_font.m_hObject);
        dc->SetBkMode(TRANSPARENT);
        dc->SetTextColor(m_crText);
        CRect text = client;
        text.left += m_nOffset;
        dc->DrawText(m_strText, &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_NOCLIP);
        ::SelectObject(dc->m_hDC, old);
    }
};

class CGalleryBound : public CWnd_Ap_RedrawBound {
public:
    CString m_text;
    void OnDraw(CDC* dc) override {
        CRect client;
        GetClientRect(&client);
        dc->FillSolidRect(&client, RGB(58, 60, 64));
        HGDIOBJ old = ::SelectObject(dc->m_hDC, ::GetStockObject(DEFAULT_GUI_FONT));
        dc->SetBkMode(TRANSPARENT);
        dc->SetTextColor(RGB(230, 230, 230));
        dc->DrawText(m_text, &client, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
        ::SelectObject(dc->m_hDC, old);
    }
};

CItemInfo* Row(const char* text, int image, const char* state,
               COLORREF colour = ::GetSysColor(COLOR_WINDOWTEXT)) {
    auto* info = new CItemInfo;
    info->SetItemText(text, image);
    info->AddSubItemText(state, -1);
    info->SetTextColor(colour);
    return info;
}

CStatic* Label(CWnd& parent, const char* text, int x, int y, int w) {
    auto* s = new CStatic;
    s->Create(text, WS_CHILD | WS_VISIBLE, CRect(x, y, x + w, y + 18), &parent);
    s->SetFont(parent.GetFont());
    return s;
}

// The camera tree of the live view in the grid (one branch open, one closed, a long name cut, an
// offline camera in red, a row selected); percent bars, the scrolling text in mid-scroll, the
// bordered panel and the progress dialog over the page.
bool SnapGridAndProgress(const char* path) {
    CLanguage language;
    CDlgUI dialog(0, nullptr);
    DLGTEMPLATE t{};
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_BORDER | DS_SETFONT | WS_VISIBLE;
    t.cx = 200;
    t.cy = 100;
    t.caption = Text("Tree grid, progress and scrolling text", "树形表格、进度和滚动文字");
    t.fontFace = g_chs ? "\xcb\xce\xcc\xe5" : "Tahoma";
    t.pointSize = 9;
    dialog.CreateIndirect(&t, nullptr);
    dialog.SetWindowPos(&CWnd::wndTop, 10, 10, 740, 470, 0);
    std::vector<std::unique_ptr<CStatic>> labels;
    labels.emplace_back(
        Label(dialog, Text("Camera tree (CSuperGridCtrl)", "摄像机树 (CSuperGridCtrl)"), 12, 8, 330));

    CSuperGridCtrl grid;
    grid.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(12, 30, 352, 420), &dialog, 1567);
    grid.SetFont(dialog.GetFont());
    grid.SubclassHeader();
    grid.SetExtendedStyle(LVS_EX_FULLROWSELECT);
    CImageList icons;
    icons.Create(IDB_LIST_ICONS, 16, 0, kSkinKey);
    grid.SetImageList(&icons, LVSIL_SMALL);
    grid.InsertColumn(0, Text("Name", "名称"), LVCFMT_LEFT, 230);
    grid.InsertColumn(1, Text("State", "状态"), LVCFMT_RIGHT, 100);
    const char* online = Text("Online", "在线");
    grid.SetRootNode(Row(Text("Cameras", "摄像机"), 0, ""));
    CTreeNode* root = grid.GetRootNode();
    CTreeNode* analog = grid.InsertNode(root, Row(Text("Analog channels", "模拟通道"), 1, ""), TRUE);
    CTreeNode* ip = grid.InsertNode(root, Row(Text("IP channels", "IP 通道"), 1, ""), TRUE);
    grid.InsertNode(root, Row(Text("Preview groups", "预览组"), 1, ""), TRUE);
    const char* cameras[][2] = {
        {"Gate", "大门"},
        {"Lobby", "大厅"},
        {"Car park, north entrance by the loading bay", "停车场北入口装卸区旁边的摄像机"},
        {"Cash desk 1", "收银台一"}};
    for (int i = 0; i < 4; ++i)
        grid.InsertNode(analog,
                        Row(Text(cameras[i][0], cameras[i][1]), 2, i == 3 ? Text("Offline", "离线") : online,
                            i == 3 ? RGB(200, 0, 0) : ::GetSysColor(COLOR_WINDOWTEXT)),
                        TRUE);
    grid.InsertNode(ip, Row(Text("Warehouse", "仓库"), 2, online));
    grid.InsertNode(ip, Row(Text("Back door", "后门"), 2, online));
    grid.SetItemState(3, LVIS_SELECTED, LVIS_SELECTED);

    labels.emplace_back(Label(dialog, Text("Percent bars", "百分比进度条"), 372, 8, 340));
    CPercentProgressCtrl bars[3];
    for (int i = 0; i < 3; ++i) {
        bars[i].Create(WS_CHILD | WS_VISIBLE, CRect(372, 32 + i * 30, 712, 52 + i * 30), &dialog, 200 + i);
        bars[i].SetFont(dialog.GetFont());
        bars[i].SetTextOnBarColor(RGB(125, 251, 45));
        bars[i].SetTextColor(RGB(25, 160, 214));
        bars[i].SetBarColor(RGB(40, 70, 120));
        bars[i].SetBkColour(RGB(235, 235, 235));
    }

    labels.emplace_back(Label(dialog, Text("Scrolling text", "滚动文字"), 372, 128, 340));
    CGalleryScrollText scroll;
    scroll.Create(CRect(372, 150, 712, 172), &dialog, 210);
    scroll.SetParam(RGB(255, 220, 90));
    scroll.SetText(Text("Playback 2026-03-14 08:30:00 - 10:00:00, camera Gate, 100% of the file read, "
                        "speed normal",
                        "回放 2026-03-14 08:30:00 - 10:00:00，摄像机 大门，文件已读取 100%，正常速度"));
    for (int i = 0; i < 60; ++i)
        scroll.SendMessage(WM_TIMER, 0);
    scroll.KillTimer(0); // the picture holds still

    labels.emplace_back(Label(dialog, Text("Bordered window", "自绘边框窗口"), 372, 190, 340));
    CGalleryBound bound;
    bound.m_text = Text("CWnd_Ap_RedrawBound", "CWnd_Ap_RedrawBound 边框");
    bound.CreateEx(0, nullptr, "", WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(372, 212, 712, 262), &dialog,
                   211);

    CProgressDlg progress(&dialog);
    progress.Create(IDD_PROGRESS, &dialog);
    progress.SetTitle(Text("Search records", "查询录像"));
    progress.SetInfoText(Text("Searching the records of 16 cameras...", "正在查询 16 个摄像机的录像..."));
    CRect own;
    progress.GetWindowRect(&own);
    progress.SetWindowPos(&CWnd::wndTop, 712 - own.Width(), 440 - own.Height(), 0, 0,
                          SWP_NOSIZE | SWP_SHOWWINDOW);
    Pump();
    // The bars move once their windows have had their first paint, as a worker moves them.
    bars[0].SetPos(37);
    bars[1].SetRange(0, 200);
    bars[1].SetPos(37);
    bars[2].SetPos(64);
    bars[2].SetWindowText(Text("Copying files", "正在复制文件"));
    progress.SetPos(62);
    Pump();
    scroll.KillTimer(0);
    const bool saved = gui::SaveDesktopPng(path);
    progress.DestroyWindow();
    dialog.DestroyWindow();
    Pump();
    return saved;
}

} // namespace

int SnapToolkitMorePages(const char* folder, int first) {
    static const bool registered = (gui::RegisterResources(nullptr, TavoAppResources()), true);
    (void)registered;
    LoadSkinBitmaps(&UiApp().m_SkinBitmaps);
    int failures = 0;
    struct {
        const char* name;
        bool (*snap)(const char* path);
    } pages[] = {
        {"toolkit-grid-progress", SnapGridAndProgress},
    };
    int index = first;
    for (const auto& page : pages) {
        for (bool chinese : {false, true}) {
            g_chs = chinese;
            char path[1024];
            std::snprintf(path, sizeof path, "%s/%02d-%s-%s.png", folder, index, page.name,
                          chinese ? "chinese" : "latin");
            if (!page.snap(path)) {
                std::fprintf(stderr, "gallery: cannot write %s\n", path);
                ++failures;
            }
        }
        ++index;
    }
    FreeSkinBitmaps(&UiApp().m_SkinBitmaps);
    return failures;
}
