// The property dialog of maps and elements: a frame with OK and Cancel around one page, the map
// page or one of the three element pages. The pages work on a copy of their record and store it
// through the map cache on OK.
#pragma once

#include "emap/emap_data.h"
#include "ui/dlgui.h"
#include "ui/listctrlex.h"

class CSkinScrollWnd;

class CEmapEditPage {
public:
    virtual ~CEmapEditPage() = default;
    virtual int LoadForEdit(LONG map, LONG id) = 0;
    virtual int InitForAdd(LONG map, LONG extra) = 0;
    virtual void FillControls() = 0;
    // The stored record's id, or -1 (the page has shown why).
    virtual int Save() = 0;
    virtual BOOL Validate() = 0;
    virtual BOOL IsModified() const { return m_modified; }
    virtual void SetEditable(BOOL editable) = 0;
    CDialog* Window() { return dynamic_cast<CDialog*>(this); }
    // Messages go to the operator unless a test takes them (their string ids).
    UINT m_lastMessage = 0;

protected:
    void Tell(CWnd* owner, UINT textId);
    BOOL m_modified = FALSE;
    BOOL m_readOnly = FALSE;
};

class CEmapNew_Map : public CDialog, public CEmapEditPage {
public:
    enum { IDD = 580 };
    int LoadForEdit(LONG map, LONG id) override;
    int InitForAdd(LONG map, LONG extra) override;
    void FillControls() override;
    int Save() override;
    BOOL Validate() override;
    void SetEditable(BOOL editable) override;
    // Takes a chosen picture file as the browse button does (checks size and content).
    BOOL ChoosePicture(LPCSTR path);
    EMAP_INFO m_info;
    CString m_name, m_path;
    CToolTipCtrl m_tips;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    afx_msg void OnBrowse();
    afx_msg void OnNameChange();
    DECLARE_MESSAGE_MAP()
};

// The element pages: camera point (584), map link (583), alarm point (581).
class CEmapElementPage : public CDialog, public CEmapEditPage {
public:
    CEmapElementPage(UINT templateId, LONG kind);
    int LoadForEdit(LONG map, LONG id) override;
    int InitForAdd(LONG map, LONG extra) override;
    void FillControls() override;
    int Save() override;
    BOOL Validate() override;
    void SetEditable(BOOL editable) override;
    // Ticks the row with that item data as a click does; false when refused.
    BOOL TickRow(LONG data);
    // Ticks the first row whose text begins with the text (case counts), as the search edit does.
    BOOL Search(const CString& text);
    int RowCount() const;
    // Whether a row is greyed as linked to another element.
    BOOL RowGreyed(int row) const;
    CListCtrlEx& List() { return m_list; }
    CSkinScrollWnd* ScrollFrame() const { return m_scrollFrame; }
    LONG m_kind;
    EMAP_ELEMENT_INFO m_info;
    LONG m_selected = -1;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    afx_msg BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    afx_msg void OnNameChange();
    afx_msg void OnSearchChange();
    DECLARE_MESSAGE_MAP()

private:
    UINT NameEditId() const;
    void GreyLinkedRows();
    void GreyRow(int row);
    void ShowTick(LONG data);
    void ScrollRowIntoView(int row);
    void SetSearchText(const CString& text);
    int RowOf(LONG data) const;
    void FillRows();
    bool LinkedElsewhere(LONG data) const;
    LONG OwnData() const;
    CListCtrlEx m_list;
    CSkinScrollWnd* m_scrollFrame = nullptr; // the list's skinned scroll bars
    // The page writes the search edit itself (a click, a loaded link): no search then.
    bool m_settingSearch = false;
};

class CEmapNew_Hotspot : public CEmapElementPage {
public:
    CEmapNew_Hotspot() : CEmapElementPage(584, EMAP_KIND_CAMERA) {}
};
class CEmapNew_HotRegion : public CEmapElementPage {
public:
    CEmapNew_HotRegion() : CEmapElementPage(583, EMAP_KIND_LINK) {}
};
class CEmapNew_AlarmSpot : public CEmapElementPage {
public:
    CEmapNew_AlarmSpot() : CEmapElementPage(581, EMAP_KIND_ALARM) {}
};

class CEmapEditDlg : public CDlgUI {
public:
    enum { IDD = 582 };
    CEmapEditDlg(LONG kind, LONG map, LONG extra, LONG id, BOOL add, CWnd* parent);
    CEmapEditPage* Page() const { return m_page; }
    LONG m_extra, m_kind, m_map, m_id;
    BOOL m_add;
    BOOL m_editable = TRUE;
    // Modeless, for the gallery.
    BOOL CreateModeless(CWnd* parent);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    DECLARE_MESSAGE_MAP()

private:
    CEmapNew_AlarmSpot m_alarmPage;
    CEmapNew_Hotspot m_cameraPage;
    CEmapNew_Map m_mapPage;
    CEmapNew_HotRegion m_linkPage;
    CEmapEditPage* m_page = nullptr;
};
