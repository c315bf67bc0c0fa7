// The POS windows: the set-up hub CDlgPOSApp with its pages (sources, rules, display), the source
// dialog with its serial settings, the rule editor with its marking buttons and replace prompt, and
// the POS search panel of the playback page.
#pragma once

#include "pos/pos_overlay.h"
#include "pos/pos_records.h"
#include "pos/pos_rule_sample.h"
#include "pos/pos_search.h"
#include "platform/gui/richedit.h"
#include "ui/buttonst.h"
#include "ui/dlgui.h"
#include "ui/listctrlex.h"
#include "ui/small.h"
#include "ui/staticslider.h"
#include "ui/trees.h"

#include <functional>
#include <memory>
#include <string>

class CParsePosData;
class CPreviewPlay;

enum : UINT {
    IDD_POS_APP = 1155,
    IDD_POS_DISPLAY = 1156,
    IDD_POS_MANAGE = 1157,
    IDD_POS_RULE = 1158,
    IDD_POS_RULE_MANAGE = 1159,
    IDD_POS_SET = 1160,
    IDD_POS_REGION = 1168,
    IDD_POS_PRW = 1170,
    IDD_POS_COM_SET = 1174,
    IDD_POS_REPLACE = 1175,
    IDD_POS_SEARCH = 1007,
    WM_POS_CHANNEL_TAKEN = WM_USER + 3000, // 4024 to the source dialog: (row, 0)
    WM_POS_RAW_DATA = WM_USER + 3001,      // 4025 to the rule editor: captured data arrived
};

// What the POS windows reach outside themselves; tests replace the hooks.
struct PosUiHost {
    // Message boxes: the text and MB_* style; the answer.
    std::function<int(const CString& text, UINT style)> ask;
    // Modal dialogs (the source, serial, rule and replace dialogs and the file dialogs' choice).
    std::function<INT_PTR(CDialog& dialog)> runModal;
    // The file a rule export is saved as, `initial` suggested; empty when cancelled.
    std::function<std::string(const std::string& initial)> chooseExportFile;
    // The store the search reads, and the playback page's play of a found transaction.
    CDiskClass* store = nullptr;
    std::function<void(CPosPlayList& list, int row, LONG posId, bool overlay)> play;
    // A context menu shown at a screen point: the chosen command, 0 for none.
    std::function<UINT(CMenu& menu, CPoint at, CWnd* owner)> runMenu;
};
PosUiHost& PosHost();
int PosAsk(UINT stringId, UINT style = MB_ICONINFORMATION | MB_RIGHT);
// The POS core's messages (rule table refusals, damaged or missing rule files) go to PosAsk's boxes.
void PosRouteCoreMessages();
CString PosStr(UINT id);

class CDlgPOSCOMSet : public CDlgUI {
public:
    CDlgPOSCOMSet() : CDlgUI(IDD_POS_COM_SET) {}
    LONG m_line[5] = {}; // Baudrate, Databit, Stopbit, Parity, Folwctrl
    CComboBox m_baud, m_dataBits, m_parity, m_stopBits;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    CButtonST m_ok, m_cancel;
};

class CDlgPOSReplace : public CDialog {
public:
    CDlgPOSReplace() : CDialog(IDD_POS_REPLACE) {}
    CString m_strReplace;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    DECLARE_MESSAGE_MAP()
    CButtonST m_ok, m_cancel;
    CBrush m_brush;
};

class CDlgPOSRule : public CDlgUI {
public:
    CDlgPOSRule();
    ~CDlgPOSRule() override;

    // Callers' settings.
    LONG m_nMode = 0; // 0 add, 1 modify, 2 view
    LONG m_nPosIndex = -1;
    CString m_strPosName;
    POS_SERIAL_PARAM m_PosSerialParam{};
    LONG m_bAllPos = 0;
    RULE_PARAM m_RuleParam{};

    // The samples, items and markers.
    CPosRuleSample m_sample;
    PosRuleItemList& m_RuleItems = m_sample.m_RuleItems;
    CString m_strSelText;
    CString m_strRuleName;

    // Starts a capture from the chosen POS (button 1034); false when none could start.
    bool Capture();
    // Takes the raw view's selection [start, end) (view positions: characters, a line break one),
    // snapped to whole escapes.
    void SelectRaw(LONG start, LONG end);
    // The five rule buttons: line break 1027, ignore 1028, replace 1029, start 1030, end 1031.
    void MarkSelection(UINT button);
    // Deletes an item row (the delete mark of column 2), after the question; false when kept.
    bool DeleteItem(int row);
    // Stores the rule through the rule table (OK); false after the refusal's message.
    bool Save();
    // Shows the samples and the items again.
    void RefreshViews();
    // Capture sources end, and a stopped live source runs again (also on the dialog's end).
    void EndCapture();
    LONG StoppedPosId() const { return m_nStoppedPosId; }

    // Rich edits: the raw view colours each item's search text by the item's kind.
    CEdit m_raw, m_filtered;
    CComboBox m_posList;
    CHoverList m_items; // the delete mark of a row lights under the mouse
    CImageList m_itemImages;
    CButtonST m_buttons[5], m_capture, m_ok, m_cancel;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    afx_msg LRESULT OnPosDataArrived(WPARAM, LPARAM);
    afx_msg void OnItemsClick(NMHDR* nm, LRESULT* result);
    afx_msg void OnDestroy();
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    DECLARE_MESSAGE_MAP()

private:
    static void Notify(void* self);
    void EnableRuleButtons(bool on);
    void AddItemRow(const POS_RULE_ITEM& item);
    // Gives every occurrence of text in the view the background colour.
    static void HighlightText(const std::string& text, CWnd& view, COLORREF colour);
    static void SetTextBackColor(CWnd& view, const CHARRANGE& range, COLORREF colour);
    bool RuleInUse() const;

    std::unique_ptr<CParsePosData> m_pParsePosData;
    LONG m_nStoppedPosId = -1;
    PosRuleItemList m_OrigRuleItems;
    std::string m_rawText; // the display form the raw view shows
    CBrush m_brush;
    std::atomic<bool> m_posted{false};
};

class CDlgPOSRuleManage : public CDialog {
public:
    CDlgPOSRuleManage();
    ~CDlgPOSRuleManage() override;
    BOOL Create(CWnd* parent) { return CDialog::Create(IDD_POS_RULE_MANAGE, parent); }

    void AddRuleRow(const RULE_PARAM& rule, bool update, int row, const PosRuleItemList& items);
    void Select(int row);
    void OnAdd();
    void OnModify();
    void OnDelete();
    // Import (1705): the rule-file dialog checks the chosen file's name and reserves a rule id, then
    // Import copies the file in as that rule after checking its content; the new rule id or -1 (the
    // reserved id given back). Export: the selected rule's file copied to the path.
    void OnImport();
    LONG Import(const std::string& path, LONG reservedId);
    bool Export(const std::string& path);

    CListCtrlEx m_list;
    int m_nSelRow = -1;
    LONG m_nSelRuleId = -1;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    afx_msg void OnListClick(NMHDR* nm, LRESULT* result);
    afx_msg void OnListDblClk(NMHDR* nm, LRESULT* result);
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    DECLARE_MESSAGE_MAP()

private:
    void EnableButtons(bool on);
    CButtonST m_buttons[5];
    CBrush m_brush;
};
extern CDlgPOSRuleManage* g_pDlgPOSRuleManage;

// One camera's live video in a POS window: the live view's player wrapper fed by the engine's stream
// connection of the camera, with a draw function that the player calls (on its display thread) for
// every picture it shows.
class CPosLiveVideo {
public:
    typedef void(CALLBACK* DrawFunction)(LONG port, HDC dc, void* user);
    CPosLiveVideo();
    ~CPosLiveVideo();
    CPosLiveVideo(const CPosLiveVideo&) = delete;
    CPosLiveVideo& operator=(const CPosLiveVideo&) = delete;
    // True when the camera's video runs in the window (at once when it runs already).
    bool Open(LONG device, LONG channel, HWND window, DrawFunction draw, void* user);
    void Close();
    // Switches the player to the display device of the monitor that holds the window.
    void SelectMonitor(HWND window);
    bool IsOpen() const { return m_bOpen; }

private:
    std::unique_ptr<CPreviewPlay> m_pPreviewPlay;
    LONG m_nRow = -1, m_nSlot = -1, m_nDevice = -1, m_nChannel = -1, m_nMonitor = -1;
    bool m_bOpen = false;
};

// The source dialog's test view: one camera live with the text of the source under test paged over
// it (timer 1, every 500 ms, set by the owner; a page stays m_nPageSeconds).
class CDlgPOSPrw : public CDialog {
public:
    CDlgPOSPrw() : CDialog(IDD_POS_PRW) {}
    BOOL Create(CWnd* parent) { return CDialog::Create(IDD_POS_PRW, parent); }
    bool StartPreview(LONG device, LONG channel);
    void StopPreview(LONG device, LONG channel);
    bool IsPreviewing() const { return m_video.IsOpen(); }
    CPosTextPager m_pager;
    LONG m_nPageSeconds = 1;

protected:
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnMove(int x, int y);
    afx_msg void OnShowWindow(BOOL show, UINT status);
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    static void CALLBACK Draw(LONG port, HDC dc, void* user);
    CPosLiveVideo m_video;
    CBrush m_brush;
};

class CDlgPOSSet : public CDlgUI {
public:
    CDlgPOSSet();
    ~CDlgPOSSet() override;
    LONG m_nMode = 0; // 0 add, 1 modify
    POS_BASIC m_record{};
    LONG m_line[5] = {};

    // Validates the form into out; false after the refusal's message.
    bool CheckInput(POS_BASIC* out, bool testMode, bool skip);
    void ShowConnectionControls(int type);
    void OnNewRule();
    void OnViewRule();
    void OnSerialSettings();
    // A click on a channel row's check box: refused (and unchecked) when another source has it.
    void ToggleChannel(int row);
    // Test: starts a temporary source with the entered settings whose transactions the test view
    // shows, or ends the running one (and restarts the edited source). True when a test runs after.
    bool OnTest();
    void EndTest(bool destroying);
    // Shows the channel of a row live in the test view.
    bool PreviewRow(int row);
    void EnableInputs(bool on);
    // Display callback (slot 2) of the test source; user is the dialog.
    static int OnTestText(LONG posId, const BYTE* text, LONG length, void* user);
    bool IsTesting() const { return m_testSource != nullptr; }
    CDlgPOSPrw m_preview;

    CEdit m_name, m_port;
    CNoPasteIPAddressCtrl m_address; // the network serial server
    CComboBox m_connection, m_serverType, m_comPort, m_rule, m_delay;
    CButton m_showData;
    CListCtrlEx m_channels;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    afx_msg LRESULT OnChannelTaken(WPARAM row, LPARAM);
    afx_msg void OnChannelsClick(NMHDR* nm, LRESULT* result);
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    // The template's tops of the rule row's and the show-data row's controls (client coordinates),
    // taken on the first layout; -1 before it.
    int m_rowTops[7] = {-1, -1, -1, -1, -1, -1, -1};
    CButtonST m_buttons[6];
    CBrush m_brush;
    std::unique_ptr<CParsePosData> m_testSource;
    LONG m_nPreviewChannel = -1;
};

class CDlgPOSManage : public CDialog {
public:
    CDlgPOSManage() : CDialog(IDD_POS_MANAGE) {}
    BOOL Create(CWnd* parent) { return CDialog::Create(IDD_POS_MANAGE, parent); }
    void ShowPosRow(POS_BASIC record, int row, bool replace);
    void OnAdd();
    void OnModify();
    void OnDelete();
    void Select(int row);

    CListCtrlEx m_list;
    POS_BASIC m_records[16];
    int m_nSelRow = -1;
    LONG m_nSelPosId = -1;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    afx_msg void OnListClick(NMHDR* nm, LRESULT* result);
    afx_msg void OnListDblClk(NMHDR* nm, LRESULT* result);
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    DECLARE_MESSAGE_MAP()

private:
    void EnableButtons(bool on);
    CButtonST m_buttons[3];
    CBrush m_brush;
};

// The text region over live video of the first usable camera (a dark picture without one), 356 x 292:
// dragged by its inside, sized by its handles; a sample text in the chosen look fills it.
class CDlgPOSRegion : public CDialog {
public:
    CDlgPOSRegion() : CDialog(IDD_POS_REGION) {}
    BOOL Create(CWnd* parent) { return CDialog::Create(IDD_POS_REGION, parent); }
    POS_DISPLAY m_settings{};
    CRect m_region;
    // Handle 0..7 under the point, -1 none.
    int HitHandle(CPoint p) const;
    // One drag step of the region (moving) or of a handle (resizing) by (dx, dy) inside the bounds.
    void MoveRegion(int dx, int dy);
    void ResizeRegion(int handle, int dx, int dy);
    // Device whose camera 0 is shown, set before the window is created; -1 none.
    LONG m_nDevice = -1;
    bool IsPreviewing() const { return m_video.IsOpen(); }

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnDestroy();
    afx_msg void OnMove(int x, int y);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnLButtonDown(UINT flags, CPoint p);
    afx_msg void OnLButtonUp(UINT flags, CPoint p);
    afx_msg void OnMouseMove(UINT flags, CPoint p);
    DECLARE_MESSAGE_MAP()

private:
    static void CALLBACK Draw(LONG port, HDC dc, void* user);
    void DrawOverlay(CDC& dc);
    CPosLiveVideo m_video;
    CRect Handle(int index) const;
    CRect Bounds() const;
    int m_handle = -1;
    bool m_moving = false;
    bool m_resizing = false;
    CPoint m_last;
};

class CDlgPOSDisplay : public CDialog {
public:
    CDlgPOSDisplay() : CDialog(IDD_POS_DISPLAY) {}
    BOOL Create(CWnd* parent) { return CDialog::Create(IDD_POS_DISPLAY, parent); }
    void OnSave();
    void OnDefaults();
    POS_DISPLAY m_settings{};
    CDlgPOSRegion m_region;
    CComboBox m_font, m_colour;
    CButton m_bold;
    // Kept hidden: they carry the stored background colour and opacity through Save.
    CComboBox m_background;
    CStaticSlider m_opacity;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    afx_msg LRESULT OnOpacityMoved(WPARAM id, LPARAM position);
    DECLARE_MESSAGE_MAP()

private:
    void SetOpacity(int value);
    void SelectFont(const char* face);
    void Store(LONG used);
    CButtonST m_buttons[2];
    CBrush m_brush;
};

class CDlgPOSApp : public CDlgUI {
public:
    CDlgPOSApp() : CDlgUI(IDD_POS_APP) {}
    void ShowPage(int index);
    CDlgPOSManage m_manage;
    CDlgPOSRuleManage m_rules;
    CDlgPOSDisplay m_display;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    DECLARE_MESSAGE_MAP()

private:
    CButtonST m_tabs[3];
    CBrush m_brush;
};

// Opens the POS application window modally (the main menu's POS command).
void ShowPosApplication();

class CDLgPosPLay : public CDlgUI {
public:
    CDLgPosPLay();
    ~CDLgPosPLay() override;
    BOOL Create(CWnd* parent) { return CDialog::Create(IDD_POS_SEARCH, parent); }
    void SetTimeRange(time_t start, time_t end);
    void FillPosList();
    // Search from the first page, and the page buttons; the rows shown.
    int Search();
    int NextPage();
    int PrevPage();
    // Hands the page to the playback page and plays the row's transaction.
    bool PlayRow(int row);

    enum { ID_PLAY_ROW = 40001 }; // the found list's context menu: play the row
    CComboBox m_pos;
    CEdit m_channels, m_keyword;
    CDateTimeCtrl m_startDate, m_startTime, m_endDate, m_endTime;
    CButton m_keyOn, m_overlay;
    CListCtrlEx m_list, m_header;
    CButtonST m_search, m_prev, m_next;
    CToolTipCtrl m_tip; // the linked channels in full over their field

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    afx_msg void OnDblClk(NMHDR* nm, LRESULT* result);
    afx_msg void OnRClick(NMHDR* nm, LRESULT* result);
    afx_msg void OnShowWindow(BOOL show, UINT status);
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    DECLARE_MESSAGE_MAP()

private:
    void ShowChannels();
    void FillList();
    time_t PickerTime(CDateTimeCtrl& date, CDateTimeCtrl& time);
    std::unique_ptr<CPosSearch> m_search_;
    LONG m_searchPos = 0;
    CBrush m_brush;
};
