// The report-view list of the program's dialogs: in-place editing of single cells with a text or a
// drop-down editor chosen by the owner's rules, per-row colours, an owner-painted header, sorting by
// a clicked column, dragging a row out as text, cell tooltips (standard and rich) and the name-commit
// mode that stores PTZ preset, cruise and track names.
#pragma once

#include "ui/richtip.h"

#include <functional>
#include <memory>

// Posted to the list when a text edit ends (wParam row, lParam column); in name-commit mode also to
// the main window.
#define WM_LIST_EDIT_END 0x493
// Child ids of the two in-place editors.
#define IDC_LIST_EDIT 100
#define IDC_LIST_COMBO 110
// Header pictures: the band, the right edge, the edge of the first item.
#define IDB_LIST_HEADER 202
#define IDB_LIST_HEADER_RIGHT 203
#define IDB_LIST_HEADER_FIRST 204

class CListCtrlEx;

// A skin picture from the current resource module (a language library brings its own look), or from
// the program's own pictures when that module has none.
HBITMAP LoadSkinPicture(UINT id);

class CListEdit : public CEdit {
protected:
    afx_msg void OnKillFocus(CWnd* newWnd);
    DECLARE_MESSAGE_MAP()
};

class CListCombo : public CComboBox {
public:
    CString m_strText;

protected:
    afx_msg void OnKillFocus(CWnd* newWnd);
    afx_msg void OnSelChange();
    DECLARE_MESSAGE_MAP()
    CListCtrlEx* List() const;
};

class CListHeaderCtrl : public CHeaderCtrl {
public:
    virtual void DrawItem(LPDRAWITEMSTRUCT draw) {}
    // The header's pictures (the band, the right edge, the first item's edge) and the margin kept
    // round each caption; a library with pictures of its own names them here.
    void SetPictures(UINT band, UINT right, UINT first, int captionMargin);
    UINT BandPicture() const { return m_band; }
    int CaptionMargin() const { return m_captionMargin; }

protected:
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()

private:
    UINT m_band = IDB_LIST_HEADER, m_right = IDB_LIST_HEADER_RIGHT, m_first = IDB_LIST_HEADER_FIRST;
    int m_captionMargin = 0;
};

struct EditCell {
    int row = -1;
    int column = -1;
    BOOL password = FALSE;
    BOOL number = FALSE;
    int limit = 255;
};
struct ComboCell {
    int row = -1;
    int column = -1;
    CString choices; // joined with "$"
};
struct RowColor {
    int row = -1;
    COLORREF text = RGB(0, 0, 0);
    COLORREF back = RGB(255, 255, 255);
};

// Where name-commit mode stores the names: the camera of the selected preview pane and the
// configuration database's PTZ tables. The application provides it.
class IPtzNameStore {
public:
    virtual ~IPtzNameStore() = default;
    // Device slot and channel of the camera the selected pane shows; FALSE when there is none.
    virtual BOOL SelectedCamera(int* slot, int* channel) = 0;
    // Stores the name (at most 31 characters) of preset, cruise or track `index` and saves it; 1 or -1.
    virtual int SavePresetName(int slot, int channel, int index, const CString& name) = 0;
    virtual int SaveCruiseName(int slot, int channel, int index, const CString& name) = 0;
    virtual int SaveTrackName(int slot, int channel, int index, const CString& name) = 0;
};

// Name kinds of name-commit mode and the size of each camera table.
enum { NAME_PRESET = 1, NAME_CRUISE = 2, NAME_TRACK = 3 };
inline constexpr int kPresetCount = 64;
inline constexpr int kCruiseCount = 16;
inline constexpr int kTrackCount = 16;
inline constexpr int kPtzNameChars = 31;

// Standard tooltip ids of cells: (row × 1024 + (column AND 0x3FF)) + 1; 0 is no cell.
inline UINT_PTR CellTipId(int row, int column) {
    return static_cast<UINT_PTR>(row * 1024 + (column & 0x3FF)) + 1;
}
inline void CellFromTipId(UINT_PTR id, int* row, int* column) {
    *row = static_cast<int>((id - 1) / 1024);
    *column = static_cast<int>((id - 1) & 0x3FF);
}

// The rich tip's text in summary mode: for each column "caption:  value\r\n" (a missing caption is
// empty).
CString TipSummary(const CStringArray& captions, const CStringArray& values);

// Drags a value out as OLE text: "%d" in CF_TEXT, copy effect only; the data source frees the memory.
void DragValueAsText(int value);
// Thumb tracking of a report list: scrolls by pixels along the dragged axis to where the thumb is
// (the rows' page is measured below the header when it shows). TRUE: handled.
BOOL ListThumbScroll(CListCtrl& list, CWnd* header, UINT message, WPARAM wParam);
// The header text of a report list's column (empty when there is none), up to 300 characters.
CString ListColumnText(CListCtrl& list, int column);
// The width of a text in the font the skinned header (CListHeaderCtrl) draws its texts with.
int SkinHeaderTextWidth(CWnd& wnd, LPCSTR text);
// Widens each column of a list whose header text, measured by `measure`, would be cut short.
void FitColumnsToHeaderTexts(CListCtrl& list, const std::function<int(LPCSTR)>& measure);
// The same for a list with the skinned header.
void FitColumnsToSkinHeader(CListCtrl& list);

class CListCtrlEx : public CListCtrl {
public:
    CListCtrlEx();
    ~CListCtrlEx() override;

    // Set-up
    void SetItemBkColors(COLORREF first, COLORREF second);
    void SetDefaultColors(COLORREF text, COLORREF back);
    void SetRowColor(int row, COLORREF text, COLORREF back);
    BOOL FindRowColor(int row, int& index) const;
    void ClearRowColors() { m_rowColors.RemoveAll(); }
    void AddEditCell(int row, int column, BOOL password, BOOL number, int limit);
    BOOL RemoveEditCell(int row, int column);
    BOOL IsEditableCell(int row, int column) const;
    void AddComboCell(int row, int column, const CStringArray& choices);
    BOOL GetComboOptions(int row, int column, CString& choices) const;
    static void JoinOptions(CString& out, const CStringArray& choices);
    static void Tokenize(const CString& text, LPCSTR separators, CStringArray& out);
    void ClearColumn(int column);
    void SetComboDisabled(BOOL disabled) { m_bComboDisabled = disabled; }
    void SetComboNotify(HWND wnd, UINT message);
    void SetNameCommitMode(BOOL on) { m_bNameCommit = on; }
    void GetCurCell(int& row, int& column) const;
    void DisplayEditBox(const CRect& rect, BOOL password, BOOL number, int limit);
    void DisplayComboBox(const CRect& rect, const CString& choices);
    void CloseEditBox();
    int HeaderHitTest(int x, int y);

    // The clear text of the last finished password edit, handed over once: the list keeps no copy
    // afterwards. FALSE when there is none.
    BOOL TakePasswordText(CString& out);
    BOOL HasPasswordText() const { return !m_strPassword.IsEmpty(); }
    const CString& GetEditedText() const { return m_strEditText; }

    // Tooltips
    BOOL InitToolTip(int mode, int column, BOOL summary, int summaryColumns);
    BOOL CreateToolTip(int column, int lengthColumn);
    BOOL AddTipCaption(int column, LPCSTR caption);
    // The rich tooltip object the list uses from InitToolTip or CreateToolTip on (CListRichToolTip
    // when none is given); the list owns it.
    void SetRichToolTip(std::unique_ptr<IRichToolTip> tip) { m_pRichTip = std::move(tip); }
    IRichToolTip* GetRichToolTip() const { return m_pRichTip.get(); }
    // The cell under a point (report view: the cell; other views: icon or label); -1 when none.
    int CellFromPoint(CPoint p, CRect* rect, int* column) const;
    // Standard tooltips: the tool under a point (its id, -1 for none) and the text of an id.
    virtual INT_PTR OnToolHitTest(CPoint p, TOOLINFO* info) const;
    BOOL CellTipText(UINT_PTR id, LPSTR buffer, int size) const;
    CHeaderCtrl* GetSkinHeader() { return &m_header; }
    CListHeaderCtrl& SkinHeader() { return m_header; }
    // The width of a text in the font the header draws its texts with.
    int HeaderTextWidth(LPCSTR text);
    HWND GetCellTipWnd() const { return m_cellTip.m_hWnd; }

    // Set directly by the owner.
    BOOL m_bDragEnabled = FALSE;
    BOOL m_bSortEnabled = FALSE;
    int m_nNameKind = 0;
    // Where name-commit mode stores the names (shared by every list).
    static void SetNameStore(IPtzNameStore* store);

    int GetSortColumn() const { return m_nSortColumn; }
    BOOL IsSortAscending() const { return m_bSortAscending; }
    COLORREF ItemBackColor(int row) const;
    CListEdit* GetEditor() const { return m_pEdit; }
    CListCombo* GetComboEditor() const { return m_pCombo; }

    // Called by the editors when their edit ends.
    void EndTextEdit();
    void EndComboEdit(BOOL notify);

protected:
    // Tells the user why a name was refused (a message box).
    virtual void ShowNameMessage(const CString& text);
    void PreSubclassWindow() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnLButtonDblClk(UINT flags, CPoint p);
    afx_msg void OnRButtonDown(UINT flags, CPoint p);
    afx_msg void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
    afx_msg void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnCustomDraw(NMHDR* nm, LRESULT* result);
    afx_msg BOOL OnColumnClick(NMHDR* nm, LRESULT* result);
    afx_msg void OnBeginDrag(NMHDR* nm, LRESULT* result);
    afx_msg LRESULT OnEditEnd(WPARAM wParam, LPARAM lParam);
    afx_msg void OnMouseMove(UINT flags, CPoint p);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

    void AttachHeader();
    void EnableCellTips();
    void TrackRichTip(CPoint p);
    BOOL ThumbTrack(UINT message, WPARAM wParam);
    static int CALLBACK CompareItems(LPARAM data1, LPARAM data2, LPARAM sort);
    void WipeEditor();

    CListEdit* m_pEdit = nullptr;
    CListCombo* m_pCombo = nullptr;
    CArray<EditCell, const EditCell&> m_editCells;
    CArray<RowColor, const RowColor&> m_rowColors;
    CArray<ComboCell, const ComboCell&> m_comboCells;
    BOOL m_bComboDisabled = FALSE;
    CListHeaderCtrl m_header;
    HWND m_hNotifyWnd = nullptr;
    UINT m_nNotifyMsg = 0;
    BOOL m_bNameCommit = FALSE;
    CString m_strEditText;
    int m_nCurRow = 0;
    int m_nCurCol = 0;
    COLORREF m_crItemBk1 = 0xCFCDCD;
    COLORREF m_crItemBk2 = 0xBAB9B9;
    COLORREF m_crDefText = 0x000000;
    COLORREF m_crDefBack = 0xFFFFFF;
    BOOL m_bEditPassword = FALSE;
    CString m_strPassword;
    BOOL m_bSortAscending = TRUE;
    int m_nSortColumn = -1;
    BOOL m_bTipCreated = FALSE;
    int m_nTipColumn = -1;
    int m_nTipRow = -1;
    int m_nTipMode = 0;
    std::unique_ptr<IRichToolTip> m_pRichTip;
    int m_nTipLengthColumn = 0xFFFF;
    BOOL m_bTipSummary = FALSE;
    int m_nTipSummaryColumns = 0;
    CStringArray m_tipCaptions;
    // The standard cell tips: one tool at a time, the cell under the mouse.
    CToolTipCtrl m_cellTip;
    UINT_PTR m_nCellTipId = 0;
};
