// The picture viewer's main window with its big picture view, filmstrip pane and folder loader.
#pragma once

#include "pixolet/controls.h"
#include "pixolet/resource.h"
#include "sdk/picture/ximage.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CPixolet;

// One picture of the folder.
struct PictureFileRecord {
    char name[260] = {};
    DWORD size = 0;
    char date[32] = {};
    DWORD key = 0; // the list item's data
};

// "%02d-%02d-%04d %02d:%02d:%02d" of a file time, local: month, day, year, hour, minute, second.
std::string FormatFileDate(const FILETIME& written);
// The last-write date of a file in that format; empty when it cannot be read.
std::string FileDate(const std::string& path);
// A string of the resources.
CString LoadText(UINT id);
// Lists the folder's BMP and JPEG pictures in listing order; false when it cannot be listed or holds
// none.
bool ScanPictureFolder(const std::string& folder, std::vector<PictureFileRecord>* out);

// One run of the folder loader: a worker that lists the folder and decodes a thumbnail per picture,
// posting each result to the window; stop is checked between files. The window never waits for it.
struct LoaderRun {
    HWND window = nullptr;
    std::string folder;
    DWORD generation = 0;
    std::atomic<bool> stop{false};
    HANDLE serial = nullptr;                   // one run at a time
    std::shared_ptr<std::atomic<int>> running; // runs not yet ended
    // For tests: called on the worker before each file.
    std::function<void(int)> beforeFile;
};

// Posted results (lParam, owned by the receiver; freed by the sender when the post fails).
struct LoaderScan {
    DWORD generation = 0;
    bool ok = false;
    std::vector<PictureFileRecord> records;
};
struct LoaderTile {
    DWORD generation = 0;
    int index = 0;
    CxImage picture; // empty when it could not be read
};

// The big picture view.
class CThumbnailPrevDlg : public CDlgUI, public CPicturePane {
public:
    explicit CThumbnailPrevDlg(CPixolet* main);
    ~CThumbnailPrevDlg() override;
    void ShowPicture(float zoom) override;
    void LoadPicture(LPCSTR path, DWORD type, float zoom);
    BOOL IsLoaded() const override { return m_bLoaded; }
    CScrollBar* PaneScrollBar(int bar) override { return bar == SB_HORZ ? &m_hScroll : &m_vScroll; }
    BOOL Scrolling(int bar) const override { return bar == SB_HORZ ? m_bHScroll : m_bVScroll; }
    void SetOffset(int bar, int position) override { (bar == SB_HORZ ? m_nHPos : m_nVPos) = position; }
    CRect PictureRect() const override { return m_viewRect; }
    CWnd* PaneWnd() override { return this; }
    void PanEnded() override;
    int Offset(int bar) const { return bar == SB_HORZ ? m_nHPos : m_nVPos; }
    const CPicBitmap& Picture() const { return m_picture; }
    const std::string& LoadError() const { return m_error; }

    BOOL m_bActive = FALSE;
    BOOL m_bInitialised = FALSE;

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnPaint();
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnShowWindow(BOOL show, UINT status);
    afx_msg void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
    afx_msg void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT kind);
    afx_msg void OnPictureDoubleClick();
    DECLARE_MESSAGE_MAP()

private:
    void LayoutControls();
    void Scroll(CScrollBar* bar, int* position, UINT code, UINT pos);

    CPixolet* m_main;
    CPicBitmap m_picture;
    HDC m_memDC = nullptr;
    CRect m_viewRect;
    int m_nHPos = 0;
    int m_nVPos = 0;
    BOOL m_bHScroll = FALSE;
    BOOL m_bVScroll = FALSE;
    BOOL m_bLoaded = FALSE;
    std::string m_error;
    CPanStatic m_static;
    CScrollBar m_hScroll;
    CScrollBar m_vScroll;
    CBrush m_brush;
};

// The filmstrip pane: the selected picture fitted above a one-row thumbnail strip.
class CSlideViewDlg : public CDlgUI, public CPicturePane {
public:
    explicit CSlideViewDlg(CPixolet* main);
    ~CSlideViewDlg() override;
    void ShowPicture(float zoom) override;
    void LoadPicture(LPCSTR path, DWORD type, float zoom);
    BOOL IsLoaded() const override { return m_bLoaded; }
    CScrollBar* PaneScrollBar(int) override { return nullptr; }
    BOOL Scrolling(int) const override { return FALSE; }
    void SetOffset(int, int) override {}
    CRect PictureRect() const override { return m_pictureRect; }
    CWnd* PaneWnd() override { return this; }
    const CPicBitmap& Picture() const { return m_picture; }

    BOOL m_bActive = FALSE;
    BOOL m_bInitialised = FALSE;

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnPaint();
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnShowWindow(BOOL show, UINT status);
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT kind);
    afx_msg void OnPictureDoubleClick();
    DECLARE_MESSAGE_MAP()

private:
    void LayoutPicture();

    CPixolet* m_main;
    CPicBitmap m_picture;
    HDC m_memDC = nullptr;
    CRect m_pictureRect;
    BOOL m_bLoaded = FALSE;
    CPanStatic m_static;
    CBrush m_brush;
};

// The main window.
class CPixolet : public CDlgUI {
public:
    explicit CPixolet(CWnd* parent = nullptr);
    ~CPixolet() override;

    static std::string GetFolderFromCommandLine(const std::string& arguments);

    void DisplayFileInfo();
    // The status bar's size of the picture in `file` (the shown one, with its edits).
    void ShowPictureSize(const std::string& file, DWORD type);
    void SetPaneMode(int mode);
    void ChangeView(int id);
    int CountSelected(int* lowest);
    void LayoutControls();
    void LayoutButtons();
    void ResetButtons();
    void EnableEditButtons();
    // In the list views the toolbar's Delete takes the pictures selected and its Print the one picture
    // selected, as the menu's do: each is enabled when it has something to act on.
    void EnableListButtons();
    void EnableButton(UINT id, BOOL enable);
    void StartLoader();

    // Commands (buttons and context menu).
    void ApplyPictureEdit(UINT id);
    void OnSaveEditedAs();
    void SavePictureFileAs();
    void PrintCurrentPicture();
    void DeleteSelectedPictures();
    void OnDeleteButton();
    void OnPrevious();
    void OnNext();
    void OnZoomIn();
    void OnZoomOut();
    void SelectFolder(LPCSTR folder); // as a tree selection does
    void ShowContextMenuCommand(UINT command);

    // The record that list item i shows (null when none).
    PictureFileRecord* RecordForItem(int item);
    std::string PicturePath(int item);
    DWORD PictureType(int item);
    // The working copy "tmp.tmp" in the viewer's private folder; empty when there is none (no editing).
    std::string WorkingCopy() const {
        return m_privateFolder.empty() ? std::string() : m_privateFolder + "tmp.tmp";
    }
    bool CanEdit() const { return !m_privateFolder.empty(); }
    const std::string& PrivateFolder() const { return m_privateFolder; }
    CString StatusText(int part) const;
    void SetStatus(int part, LPCSTR text);
    // A line on the console for whoever watches the program ("Pixolet: ...").
    static void Report(const char* format, ...);
    BOOL LoaderBusy() const { return m_running->load() > 0; }
    // The loader run under way (tests).
    std::shared_ptr<LoaderRun> CurrentRun() const { return m_run; }
    // For tests: given to each new run.
    std::function<void(int)> m_loaderHook;
    // The file dialogs: replaced by tests; answers the chosen path, empty for cancel.
    std::function<std::string(BOOL save, const std::string& name, const std::string& filter)> m_askPath;
    // Called with the window at the end of its initialisation.
    std::function<void(HWND)> m_onCreated;
    std::function<void(HWND)> m_onCreatedExtra;
    // Confirmations (yes/no): replaced by tests.
    std::function<int(LPCSTR text, UINT type)> m_ask;

    std::string m_folder;
    std::vector<PictureFileRecord> m_records;
    int m_current = -1;
    int m_view = 0;
    int m_listStyleCode = 0;
    BOOL m_bReturnToList = TRUE;
    BOOL m_bPaneBig = TRUE;
    int m_zoomStep = 0;
    float m_zoomFactor = 1.0f;
    BOOL m_bEditsPending = FALSE;
    BOOL m_bInitialised = FALSE;
    BOOL m_bClosePending = FALSE;
    BOOL m_bProgrammaticSelection = FALSE;
    BOOL m_bDeleting = FALSE;
    BOOL m_bKeyboardChange = FALSE;
    BOOL m_bFinished = FALSE; // the close protocol has ended the dialog
    std::string m_commandLine;
    std::string m_desktop; // the tree's desktop folder (the program folder when empty)
    int m_unreadable = 0;  // pictures of the last load that could not be read

    CShellFolderTree m_tree;
    CSortListCtrl m_list;
    // The skinned scroll-bar frames that wrap the tree and the list; they are moved, shown and
    // hidden in the controls' place. Null until made.
    CSkinScrollWnd* m_treeFrame = nullptr;
    CSkinScrollWnd* m_listFrame = nullptr;
    CImageList m_normalImages;
    CImageList m_smallImages;
    CLoadProgressCtrl m_progress;
    CButtonST m_buttons[17];
    CWnd m_status;
    CThumbnailPrevDlg m_bigView;
    CSlideViewDlg m_filmstrip;
    CPicturePrint m_print;
    CxImage m_picture;

protected:
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnCancel() override;
    void OnOK() override {}
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnClose();
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnPaint();
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT kind);
    afx_msg LRESULT OnFolderSelected(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnLoaderScanned(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnLoaderTile(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnLoaderFinished(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnBringForward(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    void InitViewsAndLoader();
    void SetupPictureList();
    void OpenStartFolder();
    void ResetImageLists();
    // The application's scroll-bar skin (its sixth skin group).
    static HBITMAP ScrollSkin();
    // The window that stands for the control in the dialog: its scroll frame once wrapped.
    CWnd& Placed(CWnd& control, CSkinScrollWnd* frame) { return frame ? *frame : control; }
    void OnListClick();
    void OnListDoubleClick();
    void OnListRightClick();
    void OnListItemChanged();
    void InsertPictureItem(int record, int image);
    void RefreshThumbnail(int item);
    HBITMAP MakeTile(const CxImage& picture);
    bool DeletePictureAt(int item);
    void SetDateColumn(int item, const std::string& path);
    void ResetZoom();
    void Finish();
    void RemovePrivateFolder();
    std::string AskPath(BOOL save, const std::string& name, const std::string& filter);
    int Ask(LPCSTR text, UINT type);
    void ShowError(const std::string& text);

    std::shared_ptr<LoaderRun> m_run;
    std::shared_ptr<std::atomic<int>> m_running = std::make_shared<std::atomic<int>>(0);
    DWORD m_generation = 0;
    HANDLE m_serial = nullptr;
    int m_tilesDone = 0;
    DWORD m_nextKey = 0;
    std::string m_privateFolder;
    std::string m_startOutsideTree;
    HBITMAP m_buttonBar = nullptr;
    CBrush m_brush;
    CString m_statusText[3];
};

// The worker of one loader run (a heap std::shared_ptr<LoaderRun>, freed by the worker).
UINT LoaderThreadProc(LPVOID run);
