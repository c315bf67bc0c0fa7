// The picture viewer's small parts: the fitted picture bitmap, the drag-to-pan static, the sortable
// picture list, the load progress bar, the skinned message box, the folder tree over the drive
// table and the picture printer.
#pragma once

#include "platform/mfc/mfc.h"
#include "ui/buttonst.h"
#include "ui/dlgui.h"
// Ahead of the viewer's resource ids, which name the scroll-bar skin (150) as a macro.
#include "ui/skinscroll.h"

#include <string>
#include <vector>

// Renders one picture file, fitted to a rectangle and scaled by a factor, into a bitmap of its own.
class CPicBitmap {
public:
    CPicBitmap();
    // The memory DC (the caller's, to delete) with the new bitmap selected; a picture that cannot be
    // read gives a 0 x 0 bitmap and GetLastError the viewer's text for it. type: CXIMAGE_FORMAT_*.
    HDC LoadFitted(HDC reference, LPCSTR path, DWORD type, const RECT& fit, float zoom);
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    void GetRect(RECT* out) const { *out = m_rect; }
    const std::string& GetLastError() const { return m_error; }

    BOOL OffsetColor(HDC dc, const RECT& area, int red, int green, int blue);
    BOOL AdjustContrast(HDC dc, const RECT& area, int percent);
    BOOL ToGray(HDC dc, const RECT& area);
    BOOL Invert(HDC dc, const RECT& area);
    BOOL Soften(HDC dc, const RECT& area);
    BOOL Sharpen(HDC dc, const RECT& area);

    // The fitted size of a W x H picture in an RW x RH rectangle at the zoom (single precision).
    static CSize FitSize(int w, int h, int rw, int rh, float zoom);

private:
    template <typename F> BOOL Transform(HDC dc, const RECT& area, F pixel);
    template <typename F> BOOL Neighbourhood(HDC dc, const RECT& area, F pixel);

    HBITMAP m_bitmap = nullptr;
    int m_width = 0;
    int m_height = 0;
    RECT m_rect;
    std::string m_error;
};

// What a picture static asks of the dialog it lies in.
class CPicturePane {
public:
    virtual ~CPicturePane() = default;
    virtual void ShowPicture(float zoom) = 0;
    virtual BOOL IsLoaded() const = 0;
    virtual CScrollBar* PaneScrollBar(int bar) = 0; // SB_HORZ or SB_VERT; null without
    virtual BOOL Scrolling(int bar) const = 0;
    virtual void SetOffset(int bar, int position) = 0;
    virtual CRect PictureRect() const = 0;
    virtual CWnd* PaneWnd() = 0;
    virtual void PanEnded() {}
};

// A static laid over a picture: dragging with the left button pans by the owner's scroll bars.
class CPanStatic : public CStatic {
public:
    CPanStatic();
    void Attach(CPicturePane* owner, CWnd* main) {
        m_owner = owner;
        m_main = main;
    }
    BOOL IsDragging() const { return m_dragging; }

protected:
    afx_msg void OnPaint();
    afx_msg HBRUSH CtlColor(CDC* dc, UINT kind);
    afx_msg void OnLButtonDown(UINT flags, CPoint p);
    afx_msg void OnLButtonUp(UINT flags, CPoint p);
    afx_msg void OnLButtonDblClk(UINT flags, CPoint p);
    afx_msg void OnMouseMove(UINT flags, CPoint p);
    afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hit, UINT message);
    DECLARE_MESSAGE_MAP()

private:
    CPicturePane* m_owner = nullptr;
    CWnd* m_main = nullptr;
    CPoint m_last;
    BOOL m_dragging = FALSE;
    HCURSOR m_open = nullptr;
    HCURSOR m_grab = nullptr;
    CBrush m_white;
};

// The picture list: a header click sorts by that column's text (again: reversed); dragging a scroll
// thumb scrolls smoothly.
class CSortListCtrl : public CListCtrl {
public:
    int SortColumn() const { return m_sortColumn; }
    BOOL Ascending() const { return m_ascending; }
    void SortByColumn(int column);
    static int CALLBACK Compare(LPARAM a, LPARAM b, LPARAM self);

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    afx_msg BOOL OnColumnClick(NMHDR* nm, LRESULT* result);
    DECLARE_MESSAGE_MAP()

private:
    int m_sortColumn = -1;
    BOOL m_ascending = TRUE;
};

// The load progress bar: paints its own bar and its text ("loading... (37%)" when it has none).
class CLoadProgressCtrl : public CStatic {
public:
    int SetPos(int position);
    int GetPos() const { return m_pos; }
    void SetBarText(LPCSTR text);
    CString BarText() const;
    int LastBarWidth() const { return m_lastWidth; }

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnSize(UINT type, int cx, int cy);
    DECLARE_MESSAGE_MAP()

private:
    int m_pos = 0;
    int m_lower = 0;
    int m_upper = 100;
    CString m_text;
    int m_lastWidth = -1;
};

// The viewer's skinned message box: template 210, icon by the MB_ICON bits, one or two picture
// buttons.
class CDlgMsgBoxEx : public CDlgUI {
public:
    explicit CDlgMsgBoxEx(CWnd* parent = nullptr);
    ~CDlgMsgBoxEx() override;
    CString m_strMsg;
    UINT m_nStyle = 0;
    BOOL m_bOneButton = TRUE;
    // The bitmap id for the style's icon bits.
    static UINT IconFor(UINT style);

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT kind);
    DECLARE_MESSAGE_MAP()

private:
    CButtonST m_ok;
    CButtonST m_cancel;
    CBrush m_grey;
    HBITMAP m_icon = nullptr;
};

// The viewer's about box (template 100): its name, version and copyright on the viewer's frame,
// closed by OK or its close button.
class CPixoletAboutDlg : public CDlgUI {
public:
    explicit CPixoletAboutDlg(CWnd* parent = nullptr);
    ~CPixoletAboutDlg() override;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    DECLARE_MESSAGE_MAP()

private:
    CButtonST m_ok;
    HBITMAP m_icon = nullptr;
};

// The folder tree: the desktop, My Computer with the drive table's drives, and their folders filled
// in on first expansion. A selection posts the notify message with the path.
class CShellFolderTree : public CTreeCtrl {
public:
    // desktop: the folder shown as the desktop (the program folder when empty).
    void Initialise(HWND notify, UINT message, LPCSTR startPath, LPCSTR desktop = nullptr);
    CString GetCurrentPath() const { return m_strPath; }
    BOOL SelectPath(LPCSTR path);
    HTREEITEM Root() const { return m_hRoot; }
    // The folder of an item ("" for My Computer).
    std::string PathOf(HTREEITEM item) const;

    // Folder editing, for a tree made with the edit-labels style (the viewer's is not). A new empty
    // item under the selected folder, its label being edited: a typed name creates the folder, an
    // empty one takes the item away again. Null without a selection or when it cannot expand.
    HTREEITEM BeginNewFolder();
    // After the current folder was deleted: its parent becomes current and is filled again, and the
    // selection's notification is posted. 0 without a parent, 1 when the root became current.
    int RefreshAfterDelete();
    // Delete a folder with everything in it; a drive root ("C:\") never. DeleteFolder counts a
    // missing folder as deleted; DeleteItemFolder also removes the item. 1 when the folder went.
    int DeleteFolder(LPCSTR path);
    int DeleteItemFolder(HTREEITEM item);

protected:
    afx_msg BOOL OnItemExpanding(NMHDR* nm, LRESULT* result);
    afx_msg BOOL OnSelChanged(NMHDR* nm, LRESULT* result);
    afx_msg BOOL OnBeginLabelEdit(NMHDR* nm, LRESULT* result);
    afx_msg BOOL OnEndLabelEdit(NMHDR* nm, LRESULT* result);
    BOOL PreTranslateMessage(MSG* msg) override;
    DECLARE_MESSAGE_MAP()

private:
    HTREEITEM AddItem(HTREEITEM parent, LPCSTR text, const std::string& path, BOOL children);
    void Fill(HTREEITEM item);
    // Drops the item's children and lists its folders again.
    void Refill(HTREEITEM item);
    BOOL Search(HTREEITEM parent, const std::string& target);

    CString m_strPath;
    HTREEITEM m_hRoot = nullptr;
    HTREEITEM m_hCurrent = nullptr;
    HWND m_hWndNotify = nullptr;
    UINT m_nNotifyMsg = 0;
    std::vector<std::string> m_paths; // item data: index + 1
    std::vector<CString> m_arrDrives;
    int m_nSavedChildren = 0; // the new folder's parent's child flag, while its name is edited
};

// Prints a picture file on one page at the screen's scale.
class CPicturePrint {
public:
    virtual ~CPicturePrint() = default;
    // Failures are shown to the user; the result says whether a page was printed. output, when given,
    // receives where the page went (the chosen printer's output).
    BOOL PrintPicture(LPCSTR path, CDC* screen, std::string* output = nullptr);
};

// A bitmap of the viewer's resources (the language library's, else the program's).
HBITMAP LoadViewerBitmap(UINT id);
// The folder with a separator at its end: a backslash, or a slash for a folder written with slashes.
std::string WithSlash(std::string folder);
// The picture's full path: the folder with its separator, then the name.
std::string JoinPath(const std::string& folder, const std::string& name);
