// --snapshot DIR: once the folder has loaded, a picture of each view of the main window, the big view
// zoomed, the message box and the about box, then the end.
#include "pixolet/app.h"

#include "platform/gui/user.h"

#include <cstdio>
#include <string>

namespace {

struct Script {
    CPixolet* viewer = nullptr;
    std::string folder;
    int step = 0;
    int waits = 0;
    const char* boxName = nullptr; // the picture of the modal box that runs next
};
Script g_script;

void Save(HWND window, const char* name) {
    const std::string path = g_script.folder + "/" + name;
    if (!gui::SaveWindowPng(window, path.c_str()))
        std::fprintf(stderr, "Pixolet: cannot write %s\n", path.c_str());
}

void Pump() {
    MSG msg;
    while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessage(&msg);
    }
}

void CALLBACK BoxTimer(HWND, UINT, UINT_PTR id, DWORD) {
    // The box is the active window of the thread while it runs.
    HWND box = ::GetActiveWindow();
    if (box != nullptr && box != g_script.viewer->m_hWnd) {
        ::KillTimer(nullptr, id);
        Save(box, g_script.boxName);
        ::PostMessage(box, WM_COMMAND, IDCANCEL, 0);
    }
}

void CALLBACK Step(HWND window, UINT, UINT_PTR id, DWORD) {
    CPixolet* v = g_script.viewer;
    if (g_script.step == 0) {
        // Wait for the first load (at most about 20 s).
        if ((v->m_records.empty() || v->LoaderBusy() ||
             v->m_list.GetItemCount() < int(v->m_records.size())) &&
            ++g_script.waits < 200)
            return;
    }
    ::KillTimer(window, id);
    Pump();
    Save(window, "pixolet-1-thumbnails.png");
    v->ChangeView(ID_VIEW_DETAILS);
    Pump();
    Save(window, "pixolet-2-details.png");
    v->ChangeView(ID_VIEW_FILMSTRIP);
    v->m_current = v->m_list.GetItemCount() > 1 ? 1 : 0;
    v->m_filmstrip.ShowPicture(1.0f);
    Pump();
    Save(window, "pixolet-3-filmstrip.png");
    v->m_current = v->m_list.GetItemCount() > 1 ? 1 : 0;
    v->SetPaneMode(2);
    Pump();
    v->m_bigView.ShowPicture(1.0f);
    Pump();
    v->OnZoomIn();
    v->OnZoomIn();
    Pump();
    Save(window, "pixolet-4-bigview-zoomed.png");
    g_script.boxName = "pixolet-5-messagebox.png";
    ::SetTimer(nullptr, 0, 50, BoxTimer);
    CString text;
    text.LoadString(IDS_CONFIRM_DELETE);
    AfxMessageBox(text, MB_YESNO | MB_ICONQUESTION | MB_RIGHT);
    g_script.boxName = "pixolet-6-about.png";
    ::SetTimer(nullptr, 0, 50, BoxTimer);
    CPixoletAboutDlg about(v);
    about.DoModal();
    v->PostMessage(WM_CLOSE);
}

} // namespace

void StartSnapshotScript(CPixolet* viewer, const std::string& folder) {
    g_script.viewer = viewer;
    g_script.folder = folder;
    viewer->m_onCreatedExtra = [](HWND w) { ::SetTimer(w, 0x5A5A, 100, Step); };
}
