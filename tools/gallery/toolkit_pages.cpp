// The toolkit's pages of the gallery: each family of the toolkit's classes shown on its own desktop,
// written as a PNG per language.
#include "toolkit_pages.h"

#include "res/app_resources.h"
#include "ui/buttonst.h"
#include "ui/dlgui.h"
#include "ui/linkctrls.h"
#include "ui/ownerdrawtab.h"
#include "ui/processctrl.h"
#include "ui/staticslider.h"
#include "ui/vyktabctrl.h"

#include "platform/gui/resource.h"
#include "platform/win32/codepage.h"

#include <cstdio>
#include <deque>
#include <string>

// Keeps the converted strings alive for the pointers Text returns. It must stay a container that
// does not move its elements on growth, because pages hold several of these pointers at a time, as
// the captions array in SnapControls does.
std::deque<std::string> g_gbk;
// The language of the page being drawn. SnapPagesInBothLanguages sets it before each call; Text,
// the font choices and the page table's lambdas read it. Changing it within a page would mix the
// languages.
bool g_chs = false;

// The result stays valid to the end of the program and must not be freed. Latin text is returned
// as passed, so it has to be a literal or otherwise outlive its use.
const char* Text(const char* latin, const char* chineseUtf8) {
    if (!g_chs)
        return latin;
    g_gbk.push_back(win32::Utf8ToGbk(chineseUtf8));
    return g_gbk.back().c_str();
}

// Handles waiting messages and paints, in four rounds, so that work posted by one round is done in
// the next. It does not wait for anything: a message that arrives later is left for the next call.
void Pump() {
    MSG msg;
    for (int round = 0; round < 4; ++round) {
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // True means the message was used up during pretranslation, for instance by a tooltip
            // or a dialog key, so it must not be dispatched again.
            if (!CWnd::WalkPreTranslateTree(nullptr, &msg)) {
                TranslateMessage(&msg);
                DispatchMessage(&msg);
            }
        }
        // Forces the pending paints now, so that a picture saved after Pump does not show
        // half-drawn windows.
        RedrawWindow(nullptr, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    }
}

namespace {

// Adds one label to the skinned frame, so that a docked or floating frame shows which one it is.
// The label is a member and lives as long as its frame.
class CGalleryFrame : public CFrameUI {
public:
    CStatic m_text;
};

// The skinned bases: a main frame whose tab host docks the console, playback and configuration
// frames (the playback tab hovered), a floating e-map frame torn off with its skinned menu, and a skinned
// dialog with only a minimise box (its maximise button disabled).
bool SnapBases(const char* path) {
    ToolkitApp& app = UiApp();
    // MFC frame windows delete their own object when the window is destroyed. That is why the
    // frames are created with new and ended with DestroyWindow, without a delete.
    CFrameWnd* main = new CFrameWnd;
    main->Create(nullptr, Text("Tavo-2000", "Tavo-2000 主窗口"), WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                 CRect(0, 0, 760, 520));
    CTabHostWnd host;
    // The empty rectangle is enough: RecalcLayout stretches the child with the id
    // AFX_IDW_PANE_FIRST over the free client area of the main frame.
    host.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), main, AFX_IDW_PANE_FIRST);
    main->RecalcLayout();
    struct Tab {
        const char* latin;
        const char* chinese;
        int skin;
    } tabs[] = {{"Console", "主控台", SKIN_TAB_CONSOLE},
                {"Playback", "回  放", SKIN_TAB_PLAYBACK},
                {"Config", "配  置", SKIN_TAB_CONFIG},
                {"E-Map", "电子地图", SKIN_TAB_EMAP}};
    CGalleryFrame* frames[4] = {};
    // The frame menus come from the language library, as the program loads them.
    HMODULE english = g_chs ? nullptr : LoadLibrary("Tavo-2000ENU.DLL");
    if (english)
        AfxSetResourceHandle(english);
    for (int i = 0; i < 4; ++i) {
        const char* title = Text(tabs[i].latin, tabs[i].chinese);
        frames[i] = new CGalleryFrame;
        frames[i]->Create(nullptr, title, WS_OVERLAPPEDWINDOW, CRect(60, 60, 400, 300));
        frames[i]->m_text.Create(title, WS_CHILD | WS_VISIBLE | SS_CENTER, CRect(20, 40, 300, 70), frames[i]);
        frames[i]->SetTabCtrl(&host.m_tabCtrl);
        frames[i]->LoadFrameMenu(128); // shown, in the skinned menu, while the frame floats
        const SkinBitmaps& s = app.m_SkinBitmaps;
        // The second picture of the pair is passed twice, so two of the three tab looks share it.
        frames[i]->SetTabBitmaps(s.Tabs[tabs[i].skin][0], s.Tabs[tabs[i].skin][1], s.Tabs[tabs[i].skin][1]);
        host.m_tabCtrl.AddTabWnd(frames[i], title, i == 0, TRUE, TRUE);
    }
    // The library is needed just while the loop above loads the menus. The handle is reset first,
    // so that later lookups do not use the unloaded module.
    if (english) {
        AfxSetResourceHandle(nullptr);
        FreeLibrary(english);
    }
    // Tears off the fourth frame, E-Map, into a floating window of 340 by 220 pixels; three tabs
    // stay docked.
    host.m_tabCtrl.DetachTabWnd(frames[3], CRect(360, 250, 700, 470), FALSE);
    // Setting the selection in a tab control sends no change notification, so the matching frame
    // has to be shown by a call of its own.
    host.m_tabCtrl.SetCurSel(0);
    host.m_tabCtrl.ShowTabWnd(0);
    Pump();

    DLGTEMPLATE t{};
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_BORDER | DS_SETFONT | WS_VISIBLE;
    t.cx = 170;
    t.cy = 70;
    t.caption = Text("Panel open", "面板打开提示");
    t.fontFace = g_chs ? "\xcb\xce\xcc\xe5" : "Tahoma";
    t.pointSize = 9;
    // The template just points to this array and to the texts, so they must stay alive until
    // CreateIndirect has run. Positions and sizes are in dialog units.
    DIALOGITEMTEMPLATE items[] = {
        {WC_STATIC, Text("Hot plugging is not supported!", "不支持热插拔！"), SS_CENTER | WS_VISIBLE, 0, 10,
         16, 150, 12, 100},
        {WC_BUTTON, Text("OK", "确定"), BS_DEFPUSHBUTTON | WS_VISIBLE | WS_TABSTOP, 0, 60, 40, 50, 14, IDOK}};
    t.items = items;
    t.itemCount = 2;
    CDlgUI dialog(0, nullptr);
    dialog.CreateIndirect(&t, nullptr);
    // SWP_NOSIZE keeps the size worked out from the template; the two zeros are ignored.
    dialog.SetWindowPos(&CWnd::wndTop, 40, 300, 0, 0, SWP_NOSIZE);
    Pump();

    // Hover pictures: the close button of the dialog and the playback tab.
    CRect window;
    dialog.GetWindowRect(&window);
    const CRect close = dialog.Layout().close;
    // The layout's rectangle counts from the window's corner, while the pointer needs desktop
    // coordinates. With the window's left edge at 40, a button centred at 150 is hit at x = 190.
    const CPoint overClose(window.left + close.CenterPoint().x, window.top + close.CenterPoint().y);
    gui::InjectMouseMove(overClose.x, overClose.y);
    // The first move has to be handled before the second one is made, or the dialog would not see
    // the pointer over its close button.
    Pump();
    CRect tab;
    // Tab 1 is Playback. Its rectangle is in the tab control's client coordinates and is converted
    // to desktop ones before use.
    host.m_tabCtrl.GetItemRect(1, &tab);
    host.m_tabCtrl.ClientToScreen(&tab);
    gui::InjectMouseMove(tab.CenterPoint().x, tab.CenterPoint().y);
    MSG msg;
    // A single pass without pretranslation or forced painting. Windows waiting for a repaint still
    // get it, since PeekMessage yields WM_PAINT once no other message is left.
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessage(&msg);

    const bool saved = gui::SaveDesktopPng(path);
    dialog.DestroyWindow();
    // The docked frames and the floating one are destroyed by name before the main frame. None of
    // the pointers may be used after this.
    for (CGalleryFrame* f : frames)
        f->DestroyWindow();
    main->DestroyWindow();
    Pump();
    return saved;
}

// Buttons and sliders on a skinned dialog: picture buttons in their normal, hover and pressed looks,
// text buttons in the flat, standard, checked and disabled looks, and bitmap sliders.
bool SnapControls(const char* path) {
    DLGTEMPLATE t{};
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_BORDER | DS_SETFONT | WS_VISIBLE;
    t.cx = 340;
    t.cy = 200;
    t.caption = Text("Buttons and sliders", "按钮和滑块");
    t.fontFace = g_chs ? "\xcb\xce\xcc\xe5" : "Tahoma";
    t.pointSize = 9;
    // Declared before the controls, so its object is destroyed after theirs. Their windows end
    // earlier, with DestroyWindow at the end of the page.
    CDlgUI dialog(0, nullptr);
    dialog.CreateIndirect(&t, nullptr);
    dialog.SetWindowPos(&CWnd::wndTop, 60, 50, 0, 0, SWP_NOSIZE);
    CFont* font = dialog.GetFont();

    // Works on a label owned by the caller and gives it the dialog's font, so the dialog must have
    // been created first.
    auto label = [&](CStatic& s, const char* text, int x, int y, int w) {
        s.Create(text, WS_CHILD | WS_VISIBLE, CRect(x, y, x + w, y + 18), &dialog);
        s.SetFont(font);
    };
    CStatic labels[6];
    label(labels[0], Text("Picture buttons: normal, hover, pressed", "图片按钮：正常、悬停、按下"), 16, 12,
          400);
    CButtonST pictures[3];
    // All three buttons get the same pictures; their different looks come from the pointer and the
    // button state set just before the picture is saved.
    for (int i = 0; i < 3; ++i) {
        pictures[i].Create("", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(16 + i * 40, 36, 44 + i * 40, 57),
                           &dialog, 200 + i);
        pictures[i].SetDrawBorder(FALSE);
        pictures[i].SetBitmapIds(IDB_MAX_HOVER, kSkinKey, IDB_MAX, kSkinKey);
        // Comes after the bitmaps are set, because the button takes its size from them.
        pictures[i].FitToImage();
    }
    label(labels[1],
          Text("Text buttons: flat, standard, checked, disabled", "文字按钮：平面、立体、选中、禁用"), 16, 70,
          420);
    CButtonST texts[4];
    const char* captions[4] = {Text("Flat", "平面"), Text("Standard", "立体"), Text("Checked", "选中"),
                               Text("Disabled", "禁用")};
    for (int i = 0; i < 4; ++i) {
        const DWORD style =
            WS_CHILD | WS_VISIBLE | (i == 2 ? BS_AUTOCHECKBOX : BS_PUSHBUTTON) | (i == 3 ? WS_DISABLED : 0);
        CButton plain;
        plain.Create(captions[i], style, CRect(16 + i * 100, 94, 106 + i * 100, 120), &dialog, 210 + i);
        // Takes over a button that already exists, as a dialog's own controls are taken over.
        // Detach is essential: otherwise the destructor of plain would destroy the window at the
        // end of each pass.
        texts[i].SubclassWindow(plain.Detach());
        texts[i].SetFont(font);
        texts[i].SetStateColor(CButtonST::BTNST_COLOR_BK_IN, RGB(0x4E, 0x6A, 0x8C));
        texts[i].SetStateColor(CButtonST::BTNST_COLOR_FG_IN, RGB(255, 255, 255));
    }
    texts[1].SetFlatStyle(FALSE);
    texts[2].SetChecked(TRUE);
    label(labels[2],
          Text("Sliders: horizontal, active channel, disabled, vertical", "滑块：水平、激活、禁用、垂直"), 16,
          134, 440);
    CStaticSlider sliders[4];
    for (int i = 0; i < 3; ++i) {
        sliders[i].Create("", WS_CHILD | WS_VISIBLE | SS_NOTIFY, CRect(16, 160 + i * 30, 176, 174 + i * 30),
                          &dialog, 220 + i);
        // Just the middle slider gets a bitmap for the active channel; the other two pass 0.
        sliders[i].SetChannelBitmaps(IDB_SLIDER_CHANNEL, i == 1 ? IDB_SLIDER_CHANNEL_ACTIVE : 0, TRUE,
                                     kSkinKey);
        sliders[i].SetThumbBitmaps(IDB_SLIDER_THUMB, IDB_SLIDER_THUMB_ACTIVE, TRUE, kSkinKey);
        // Gives the positions 30, 50 and 70, so the thumbs stand apart.
        sliders[i].SetPos(30 + 20 * i);
    }
    sliders[2].EnableSlider(FALSE);
    sliders[3].Create("", WS_CHILD | WS_VISIBLE | SS_NOTIFY, CRect(230, 160, 244, 320), &dialog, 223);
    sliders[3].SetVertical(TRUE);
    sliders[3].SetChannelBitmaps(IDB_VSLIDER_CHANNEL, IDB_VSLIDER_CHANNEL_ACTIVE, TRUE, kSkinKey);
    sliders[3].SetThumbBitmaps(IDB_VSLIDER_THUMB, IDB_VSLIDER_THUMB_ACTIVE, TRUE, kSkinKey);
    // The range comes before the position, so that 5 is taken on the scale from 0 to 9.
    sliders[3].SetRange(0, 9);
    sliders[3].SetPos(5);
    COwnerDrawTabCtrl tabs;
    tabs.Create(WS_CHILD | WS_VISIBLE, CRect(270, 160, 490, 300), &dialog, 230);
    tabs.SetFont(font);
    tabs.InsertItem(0, Text("Linkage", "联动"));
    tabs.InsertItem(1, Text("Schedule", "布防时间"));
    tabs.InsertItem(2, Text("POS", "POS"));
    tabs.SetCurSel(1);
    CStatic plainLink;
    plainLink.Create("", WS_CHILD | WS_VISIBLE, CRect(270, 36, 480, 56), &dialog, 240);
    plainLink.SetFont(font);
    CLinkStatic link;
    // The address is set before the link takes over the window, so it is known from the moment the
    // control is attached.
    link.SetLinkAddress("http://192.168.1.64/");
    link.SubclassWindow(plainLink.Detach());
    CHoverButton hover;
    hover.Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(430, 30, 470, 60), &dialog, 241);
    hover.LoadStateBitmaps(IDB_MIN, IDB_MIN_HOVER, 0);
    // Position bars: the play-speed click bar and a click-or-drag bar.
    CProcessCtrl_Clk speed;
    speed.CreateBar(CRect(), &dialog, 250, ::LoadBitmap(AfxGetResourceHandle(), MAKEINTRESOURCE(IDB_BAR)),
                    ::LoadBitmap(AfxGetResourceHandle(), MAKEINTRESOURCE(IDB_BAR_THUMB)), nullptr);
    speed.MoveWindow(16, 250, 160, 14);
    // With seven values from -3 to 3, position 1 lies four of six steps from the left, two thirds
    // along the bar.
    speed.SetRange(-3, 3);
    speed.SetPos(1);
    CProcessCtrl_Ex progress;
    progress.CreateBar(CRect(16, 272, 176, 292), &dialog, 251, 2, IDB_BAR_ACTIVE, IDB_BAR_EX_THUMB,
                       IDB_BAR_EX_THUMB_HOVER);
    progress.SetMaximum(100);
    progress.SetPosition(70);
    Pump();
    // Hover over the second picture button, press the third.
    pictures[2].SendMessage(BM_SETSTATE, TRUE);
    CRect r;
    pictures[1].GetWindowRect(&r);
    // The hover look needs the real pointer, of which there is one. The pressed look was set by
    // BM_SETSTATE, which highlights a button without a click, so one picture can show both.
    gui::InjectMouseMove(r.CenterPoint().x, r.CenterPoint().y);
    Pump();
    const bool saved = gui::SaveDesktopPng(path);
    // Parks the pointer in the corner, so that the next page is not drawn with a control under it.
    gui::InjectMouseMove(0, 0);
    dialog.DestroyWindow();
    Pump();
    return saved;
}

} // namespace

// Runs each page twice, Latin first. Both pictures share one number: with first = 7 the opening
// page gives 07-name-latin.png and 07-name-chinese.png, and the next page starts at 08.
int SnapPagesInBothLanguages(const char* folder, int first, std::initializer_list<GalleryPage> pages) {
    int failures = 0;
    int index = first;
    for (const GalleryPage& page : pages) {
        for (bool chinese : {false, true}) {
            g_chs = chinese;
            char path[1024];
            // snprintf ends the path with a null and cuts it at 1023 characters. The number has at
            // least two digits, so names sort in page order up to 99.
            std::snprintf(path, sizeof path, "%s/%02d-%s-%s.png", folder, index, page.name,
                          chinese ? "chinese" : "latin");
            // A failed picture is reported and counted, but the remaining pages are still drawn.
            if (!page.snap(path)) {
                std::fprintf(stderr, "gallery: cannot write %s\n", path);
                ++failures;
            }
        }
        ++index;
    }
    return failures;
}

// The caller gets the number of failed pictures, 0 when all were written. The skin bitmaps are
// loaded before the first page and freed after the last has destroyed its windows, as the skinned
// controls draw with them.
int SnapToolkitPages(const char* folder, int first) {
    static const bool registered = (gui::RegisterResources(nullptr, TavoAppResources()), true);
    (void)registered;
    LoadSkinBitmaps(&UiApp().m_SkinBitmaps);
    // The order of the table fixes the numbers: eight pages take first to first + 7 and make
    // sixteen pictures, and a page put in the middle renumbers those after it. The lambdas capture
    // nothing, since g_chs is global, and read it when called, after the language has been set.
    const int failures = SnapPagesInBothLanguages(
        folder, first,
        {
            {"toolkit-bases", SnapBases},
            {"toolkit-controls", SnapControls},
            {"toolkit-lists", [](const char* path) { return SnapToolkitLists(path, g_chs); }},
            {"toolkit-calendars", [](const char* path) { return SnapToolkitCalendars(path, g_chs); }},
            {"toolkit-trees", [](const char* path) { return SnapToolkitTrees(path, g_chs); }},
            {"toolkit-grid-editor", [](const char* path) { return SnapToolkitGridEditor(path, g_chs); }},
            {"toolkit-panels", SnapPanels},
            {"toolkit-docking", SnapDocking},
        });
    FreeSkinBitmaps(&UiApp().m_SkinBitmaps);
    return failures;
}
