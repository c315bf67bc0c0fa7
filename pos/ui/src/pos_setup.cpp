// The POS application window, its source list page, the source dialog and the serial settings.
#include "pos_internal.h"

#include "engine/app_object.h"
#include "engine/config_owner.h"
#include "pos/pos_app.h"
#include "pos/pos_rule_table.h"
#include "pos/ui/pos_form.h"
#include "ui/skinscroll.h"

#include <cstdio>
#include <cstring>

namespace {
// Lets the operator add, change, delete and try out up to 16 POS sources. CDlgPOSApp shows one of
// three pages at a time, and its CDlgPOSManage page opens CDlgPOSSet on a copy of a record, which
// in turn opens CDlgPOSCOMSet for the serial line. Input travels from the controls through
// CheckInput into a POS_BASIC. The list page writes that record to ConfigOwner() first and only
// then changes the running object in g_PosManagement. A source test runs a separate temporary
// source, so the stored one must be stopped for its duration and started again afterwards.
CString PosNameText(const POS_BASIC& pos) {
    return CString(std::string(pos.POSName, strnlen(pos.POSName, 32)).c_str());
}

// Each slot gets its callback before it is enabled, so an enabled slot has a function to call.
// UnhookSource undoes this in the reverse order.
void HookSource(LONG id) {
    g_PosManagement.SetCallback(id, POS_SLOT_DISPLAY, &PosDisplayCallback, nullptr);
    g_PosManagement.EnableCallback(id, POS_SLOT_DISPLAY, TRUE);
    g_PosManagement.SetCallback(id, POS_SLOT_RECORD, &PosRecordCallback, nullptr);
    g_PosManagement.EnableCallback(id, POS_SLOT_RECORD, TRUE);
}

// Each slot is disabled before its pointer is cleared. The other order would leave an enabled slot
// with a null callback for a moment.
void UnhookSource(LONG id) {
    g_PosManagement.EnableCallback(id, POS_SLOT_DISPLAY, FALSE);
    g_PosManagement.SetCallback(id, POS_SLOT_DISPLAY, nullptr, nullptr);
    g_PosManagement.EnableCallback(id, POS_SLOT_RECORD, FALSE);
    g_PosManagement.SetCallback(id, POS_SLOT_RECORD, nullptr, nullptr);
}

// The POS core's messages (rule table refusals and file faults) as message boxes.
void ShowCoreMessage(int stringId, const char* text) {
    // The string id wins over the text: the text is used only when the id is 0 or its string is
    // empty, and it is then set into string 7074. With neither, no box appears.
    CString shown = stringId ? PosStr(static_cast<UINT>(stringId)) : CString();
    if (shown.IsEmpty() && text && *text)
        shown.Format(PosStr(7074), text);
    if (shown.IsEmpty())
        return;
    // A host that installs an ask function receives the message instead of a real box; the tests
    // collect messages this way.
    if (PosHost().ask)
        PosHost().ask(shown, MB_ICONINFORMATION | MB_RIGHT);
    else
        AfxMessageBox(shown, MB_ICONINFORMATION | MB_RIGHT);
}
} // namespace

// ---- serial settings ----

BOOL CDlgPOSCOMSet::OnInitDialog() {
    CDlgUI::OnInitDialog();
    PosSkinButton(m_ok, this, IDOK);
    PosSkinButton(m_cancel, this, IDCANCEL);
    // The label is only what the operator sees; the numeric rate travels as item data. "11.52k"
    // therefore yields 115200 without the text ever being parsed.
    static const struct {
        const char* text;
        LONG rate;
    } rates[] = {{"110", 110},       {"300", 300},      {"600", 600},     {"1200", 1200},
                 {"2400", 2400},     {"4800", 4800},    {"9600", 9600},   {"14400", 14400},
                 {"19200", 19200},   {"38400", 38400},  {"56000", 56000}, {"57600", 57600},
                 {"11.52k", 115200}, {"12.8k", 128000}, {"25.6k", 256000}};
    for (const auto& r : rates)
        m_baud.SetItemData(m_baud.AddString(r.text), static_cast<DWORD_PTR>(r.rate));
    for (int bits = 5; bits <= 8; ++bits)
        m_dataBits.SetItemData(m_dataBits.AddString(std::to_string(bits).c_str()),
                               static_cast<DWORD_PTR>(bits));
    for (int p = 0; p < 3; ++p)
        m_parity.SetItemData(m_parity.AddString(PosStr(1271 + p)), static_cast<DWORD_PTR>(p));
    const char* stops[3] = {"1", "1.5", "2"};
    for (int s = 0; s < 3; ++s)
        m_stopBits.SetItemData(m_stopBits.AddString(stops[s]), static_cast<DWORD_PTR>(s));
    // The list starts with nothing selected and is matched by rate. A stored rate missing from the
    // table leaves it that way, and OnOK then keeps the old value.
    m_baud.SetCurSel(-1);
    for (int i = 0; i < m_baud.GetCount(); ++i)
        if (static_cast<LONG>(m_baud.GetItemData(i)) == m_line[0])
            m_baud.SetCurSel(i);
    // m_line holds baud rate, data bits, stop bits, parity and flow control, in that order. Data
    // bits start at 5, so 8 selects row 3; parity and stop bits are stored as the row number
    // itself, which is why the fill order of those lists matters.
    m_dataBits.SetCurSel(m_line[1] - 5);
    m_parity.SetCurSel(m_line[3]);
    m_stopBits.SetCurSel(m_line[2]);
    return TRUE;
}

void CDlgPOSCOMSet::DoDataExchange(CDataExchange* dx) {
    CDlgUI::DoDataExchange(dx);
    DDX_Control(dx, 1238, m_baud);
    DDX_Control(dx, 1256, m_dataBits);
    DDX_Control(dx, 1240, m_parity);
    DDX_Control(dx, 1259, m_stopBits);
}

void CDlgPOSCOMSet::OnOK() {
    // Returns the item data of the selected row, or the value passed in when nothing is selected,
    // so an untouched empty list cannot overwrite a setting. Flow control, m_line[4], has no
    // control here and passes through unchanged.
    auto data = [](CComboBox& box, LONG keep) {
        const int sel = box.GetCurSel();
        return sel >= 0 ? static_cast<LONG>(box.GetItemData(sel)) : keep;
    };
    m_line[0] = data(m_baud, m_line[0]);
    m_line[1] = data(m_dataBits, m_line[1]);
    m_line[2] = data(m_stopBits, m_line[2]);
    m_line[3] = data(m_parity, m_line[3]);
    CDlgUI::OnOK();
}

BOOL CDlgPOSCOMSet::PreTranslateMessage(MSG* msg) {
    return PosSwallowInput(msg) || CDlgUI::PreTranslateMessage(msg);
}

// ---- source dialog ----

BEGIN_MESSAGE_MAP(CDlgPOSSet, CDlgUI)
ON_MESSAGE(WM_POS_CHANNEL_TAKEN, OnChannelTaken)
ON_NOTIFY(NM_CLICK, 1692, OnChannelsClick)
ON_WM_CTLCOLOR()
ON_WM_DESTROY()
END_MESSAGE_MAP()

namespace {
// The port enumeration callback receives just a port name, with no user pointer, so the dialog is
// handed to it through this variable. It is set only around the GetSerialPorts call and is null
// otherwise.
CDlgPOSSet* g_comTarget = nullptr;
}

// Fills every list first and then selects from m_record, since a selection needs its rows to
// exist. Mode 0 starts a new source with defaults; other modes load the record. The enabled and
// visible states come last because they depend on those selections.
BOOL CDlgPOSSet::OnInitDialog() {
    CDlgUI::OnInitDialog();
    m_brush.CreateSolidBrush(RGB(185, 185, 187));
    m_name.SubclassDlgItem(1688, this);
    m_address.SubclassDlgItem(1132, this);
    m_port.SubclassDlgItem(1270, this);
    m_connection.SubclassDlgItem(1689, this);
    m_serverType.SubclassDlgItem(1220, this);
    m_comPort.SubclassDlgItem(1693, this);
    m_rule.SubclassDlgItem(1449, this);
    m_delay.SubclassDlgItem(1719, this);
    m_showData.SubclassDlgItem(1461, this);
    m_channels.SubclassDlgItem(1692, this);
    const UINT buttons[6] = {IDOK, IDCANCEL, 1364, 1699, 1700, 1701};
    // The position in this array is used elsewhere: m_buttons[2] is the Test button and
    // m_buttons[4] is View rule. The first three share one pair of pictures and the last three
    // another.
    for (int i = 0; i < 6; ++i)
        PosSkinButton(m_buttons[i], this, buttons[i], i < 3 ? 495 : 922, i < 3 ? 494 : 923);
    m_buttons[2].SetWindowText(PosStr(1242));
    if (CWnd* keyboard = GetDlgItem(1771))
        keyboard->ShowWindow(SW_HIDE);
    // The test view takes the place of its frame and pages every 500 ms.
    if (CWnd* frame = GetDlgItem(1691)) {
        CRect at;
        frame->GetWindowRect(&at);
        ScreenToClient(&at);
        frame->ShowWindow(SW_HIDE);
        m_preview.Create(this);
        m_preview.MoveWindow(&at);
        m_preview.ShowWindow(SW_SHOW);
        m_preview.SetTimer(1, 500, nullptr);
    }

    // Row 0 stands for 1 second and row 9 for 10, so readers add 1 to the row and the loading code
    // below subtracts 1.
    for (int s = 1; s <= 10; ++s) {
        CString text;
        text.Format(PosStr(1238), s);
        m_delay.AddString(text);
    }
    m_delay.SetCurSel(0);
    m_showData.SetCheck(BST_CHECKED);
    // Names are read as at most 32 bytes, so 31 characters leave room for the terminator. Five
    // digits are enough for the highest TCP port, 65535; the range itself is checked by
    // CheckPosForm.
    m_name.LimitText(31);
    m_port.LimitText(5);
    m_port.SetWindowText("10001");
    m_connection.AddString(PosStr(7020));
    m_connection.AddString(PosStr(7021));
    m_serverType.SetItemData(m_serverType.AddString(PosStr(7045)), 0);
    m_serverType.SetCurSel(0);
    g_comTarget = this;
    theApp.GetSerialPorts([](const char* port) {
        if (CDlgPOSSet* dialog = g_comTarget)
            dialog->m_comPort.SetItemData(dialog->m_comPort.AddString(port),
                                          static_cast<DWORD_PTR>(posui::ComNumberOfName(port)));
    });
    g_comTarget = nullptr;

    m_channels.SetExtendedStyle(LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    m_channels.InsertColumn(0, "", LVCFMT_LEFT, 200);
    SkinWndScrol(&m_channels, ScrollSkinBitmap());
    // Unused and disabled devices get no row, so row and camera number differ. If only cameras 2
    // and 5 are in use, row 1 is camera 5. The item data holds the camera number, and all later
    // code reads it from there.
    for (int c = 0; c < 64; ++c) {
        const NvrDevRecord dev = ConfigOwner().Device(c);
        if (!dev.IsUsed || dev.IsDisabled)
            continue;
        const int row = m_channels.InsertItem(
            m_channels.GetItemCount(),
            std::string(dev.Camera.CameraName, strnlen(dev.Camera.CameraName, 32)).c_str());
        m_channels.SetItemData(row, static_cast<DWORD_PTR>(c));
    }
    // Rule ids can have gaps as well, so the id is kept as item data and the row number is never
    // taken for it.
    for (LONG id = 0; id < POS_MAX_RULES; ++id) {
        const RULE_PARAM rule = g_PosRuleTable.GetRule(id);
        if (rule.Used)
            m_rule.SetItemData(
                m_rule.AddString(std::string(rule.RuleName, strnlen(rule.RuleName, 32)).c_str()),
                static_cast<DWORD_PTR>(id));
    }
    m_buttons[4].EnableWindow(m_rule.GetCount() > 0);

    const POS_SERIAL_PARAM& c = m_record.Connection;
    // A new source starts as a network source, with 9600 baud, 8 data bits and zeros for the rest
    // of the line, ready in case the operator switches to serial.
    if (m_nMode == 0) {
        SetWindowText(PosStr(7046));
        m_connection.SetCurSel(1);
        const LONG line[5] = {9600, 8, 0, 0, 0};
        std::memcpy(m_line, line, sizeof m_line);
        m_comPort.SetCurSel(0);
        m_rule.SetCurSel(0);
    } else {
        SetWindowText(PosStr(7047));
        m_name.SetWindowText(PosNameText(m_record));
        // Connection.Port has two meanings: the COM number for type 0 and the TCP port otherwise.
        // It is therefore matched against the COM list here but written to the port field in the
        // other branch.
        if (c.ConnectType == 0) {
            const LONG line[5] = {c.Baudrate, c.Databit, c.Stopbit, c.Parity, c.Folwctrl};
            std::memcpy(m_line, line, sizeof m_line);
            m_connection.SetCurSel(0);
            for (int i = 0; i < m_comPort.GetCount(); ++i)
                if (static_cast<LONG>(m_comPort.GetItemData(i)) == c.Port)
                    m_comPort.SetCurSel(i);
        } else {
            const LONG line[5] = {9600, 8, 0, 0, 0};
            std::memcpy(m_line, line, sizeof m_line);
            m_comPort.SetCurSel(0);
            m_connection.SetCurSel(1);
            m_serverType.SetCurSel(c.IOServerType);
            // The address field is filled only when all four numbers can be read. Otherwise it
            // stays blank, and CheckInput refuses it until the operator enters one.
            unsigned a[4] = {};
            if (std::sscanf(std::string(c.IOServerIP, strnlen(c.IOServerIP, 16)).c_str(), "%u.%u.%u.%u",
                            &a[0], &a[1], &a[2], &a[3]) == 4)
                m_address.SetAddress(static_cast<BYTE>(a[0]), static_cast<BYTE>(a[1]),
                                     static_cast<BYTE>(a[2]), static_cast<BYTE>(a[3]));
            m_port.SetWindowText(std::to_string(c.Port).c_str());
        }
        m_showData.SetCheck(m_record.POSDataDisplay ? BST_CHECKED : BST_UNCHECKED);
        // POSDataDisplay combines two settings: 0 means the data is not shown, any other value is
        // the delay in seconds. A stored 3 checks the box and selects row 2.
        if (m_record.POSDataDisplay)
            m_delay.SetCurSel(m_record.POSDataDisplay - 1);
        for (int i = 0; i < m_rule.GetCount(); ++i)
            if (static_cast<LONG>(m_rule.GetItemData(i)) == m_record.RuleID)
                m_rule.SetCurSel(i);
        // Bit n of the mask stands for camera n, so each row tests the bit given by its item data
        // and not by its position. The shift binds tighter than the &, so the lowest bit is tested
        // after shifting.
        const ULONGLONG mask = posui::CameraMask(m_record);
        for (int row = 0; row < m_channels.GetItemCount(); ++row)
            m_channels.SetCheck(row, (mask >> m_channels.GetItemData(row) & 1) != 0);
    }
    m_delay.EnableWindow(m_showData.GetCheck() == BST_CHECKED);
    ShowConnectionControls(m_connection.GetCurSel());
    return TRUE;
}

// Shows the controls of one connection type, hides those of the other and moves the two shared
// rows to fit. Any type but 1 counts as serial, including -1 for no selection.
void CDlgPOSSet::ShowConnectionControls(int type) {
    const bool network = type == 1;
    for (UINT id : {1695u, 1220u, 1738u, 1132u, 1739u, 1270u})
        if (CWnd* w = GetDlgItem(id))
            w->ShowWindow(network ? SW_SHOW : SW_HIDE);
    for (UINT id : {1019u, 1693u, 1701u})
        if (CWnd* w = GetDlgItem(id))
            w->ShowWindow(network ? SW_HIDE : SW_SHOW);
    // The filter rule row (label, list, New, View) and the show-data row (box, label, delay). A network
    // source keeps the template's rows; a serial one closes them up over the hidden address row, 35
    // pixels apart below the connection row. Each row moves with its list.
    static const UINT kRows[7] = {1694, 1449, 1699, 1700, 1461, 1720, 1719};
    // Gives a control's rectangle in dialog coordinates, or an empty one at the origin when the
    // control does not exist.
    const auto place = [this](UINT id) {
        CRect r;
        if (CWnd* w = GetDlgItem(id)) {
            w->GetWindowRect(&r);
            ScreenToClient(&r);
        }
        return r;
    };
    // The template positions are measured once, on the first call, before anything has moved; a
    // negative first entry means not yet measured. Measuring again after a serial layout would
    // record the closed-up rows, and the network layout could not be restored.
    if (m_rowTops[0] < 0)
        for (int i = 0; i < 7; ++i)
            m_rowTops[i] = place(kRows[i]).top;
    const int connection = place(1689).top;
    for (int i = 0; i < 7; ++i) {
        const int row = i < 4 ? 1 : 2;
        // Entries 1 and 6 are the two lists, the reference points of their rows. With the
        // connection row at 100, a list at 200 and its label at 203, the serial layout puts the
        // list at 135 and the label at 138, so the label keeps its 3 pixel offset.
        const int list = m_rowTops[row == 1 ? 1 : 6];
        const int y = network ? m_rowTops[i] : m_rowTops[i] - list + connection + 35 * row;
        if (CWnd* w = GetDlgItem(kRows[i]))
            w->SetWindowPos(nullptr, place(kRows[i]).left, y, 0, 0,
                            SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    Invalidate();
}

// Collects the controls into a PosForm, lets CheckPosForm judge it and fill the record, and shows
// the reason for a refusal. Use the record only when this returns true. Test passes testMode; New
// rule passes skip, which lifts the need for a rule and a channel because the rule is yet to be
// made.
bool CDlgPOSSet::CheckInput(POS_BASIC* out, bool testMode, bool skip) {
    posui::PosForm form;
    CString text;
    m_name.GetWindowText(text);
    form.name = static_cast<const char*>(text);
    form.connection = m_connection.GetCurSel() == 0 ? 0 : 1;
    const int com = m_comPort.GetCurSel();
    form.comPort = com >= 0 ? static_cast<LONG>(m_comPort.GetItemData(com)) : -1;
    std::memcpy(form.line, m_line, sizeof form.line);
    form.serverType = m_serverType.GetCurSel() < 0 ? 0 : m_serverType.GetCurSel();
    // An address with a blank number stays empty, which the form refuses as it refuses 0.0.0.0.
    DWORD address = 0;
    if (ReadAddressField(m_hWnd, 1132, &address) == AddressEntry::Complete)
        form.address =
            std::to_string(FIRST_IPADDRESS(address)) + "." + std::to_string(SECOND_IPADDRESS(address)) + "." +
            std::to_string(THIRD_IPADDRESS(address)) + "." + std::to_string(FOURTH_IPADDRESS(address));
    m_port.GetWindowText(text);
    form.portText = static_cast<const char*>(text);
    const int rule = m_rule.GetCurSel();
    form.ruleId = rule >= 0 ? static_cast<LONG>(m_rule.GetItemData(rule)) : -1;
    // The constant must be 64 bits wide because camera numbers reach 63. Ticked rows for cameras 0
    // and 40 set bits 0 and 40.
    for (int row = 0; row < m_channels.GetItemCount(); ++row)
        if (m_channels.GetCheck(row))
            form.cameras |= 1ull << m_channels.GetItemData(row);
    form.showData = m_showData.GetCheck() == BST_CHECKED;
    form.delay = m_delay.GetCurSel() + 1;
    // The id is not something the operator enters, so it is carried over from the record being
    // edited.
    out->POSID = m_record.POSID;
    const UINT refusal = posui::CheckPosForm(form, testMode, skip, m_nMode == 1, m_record.POSID,
                                             ConfigOwner().PosSources().data(), out);
    // The refusal is both the verdict and the id of the message to show; 0 means accepted.
    if (refusal)
        PosAsk(refusal);
    return refusal == 0;
}

// The input is checked into a local record, so a refusal leaves m_record untouched and the dialog
// open. The caller reads m_record after IDOK.
void CDlgPOSSet::OnOK() {
    POS_BASIC record;
    if (!CheckInput(&record, false, false))
        return;
    m_record = record;
    CDlgUI::OnOK();
}

// The form must pass first because the rule editor is given this source's name and connection.
// Only when the editor ends with IDOK is the new rule added to the list and selected.
void CDlgPOSSet::OnNewRule() {
    POS_BASIC record;
    if (!CheckInput(&record, false, true))
        return;
    CDlgPOSRule editor;
    editor.m_nMode = 0;
    editor.m_bAllPos = 0;
    editor.m_strPosName = record.POSName;
    editor.m_PosSerialParam = record.Connection;
    // Stored sources have ids 0 to 15, so 16 marks a source that has no id yet.
    editor.m_nPosIndex = m_nMode == 1 ? m_record.POSID : 16;
    if (PosRunModal(editor, this) != IDOK)
        return;
    // The rules page keeps its own list, so when it exists the new rule is added there too;
    // otherwise the two would disagree until that page is rebuilt.
    if (g_pDlgPOSRuleManage)
        g_pDlgPOSRuleManage->AddRuleRow(editor.m_RuleParam, false, g_pDlgPOSRuleManage->m_list.GetItemCount(),
                                        editor.m_RuleItems);
    const int item = m_rule.AddString(editor.m_RuleParam.RuleName);
    m_rule.SetItemData(item, static_cast<DWORD_PTR>(editor.m_RuleParam.RuleID));
    m_rule.SetCurSel(item);
    m_buttons[4].EnableWindow(TRUE);
}

// Opens the editor in mode 2 with just the name, id and used flag of the selected rule. Nothing is
// read back afterwards, so the list here stays as it is.
void CDlgPOSSet::OnViewRule() {
    const int sel = m_rule.GetCurSel();
    if (sel < 0)
        return;
    CDlgPOSRule editor;
    editor.m_nMode = 2;
    CString name;
    m_rule.GetLBText(sel, name);
    std::strncpy(editor.m_RuleParam.RuleName, name, 31);
    editor.m_RuleParam.RuleID = static_cast<LONG>(m_rule.GetItemData(sel));
    editor.m_RuleParam.Used = 1;
    PosRunModal(editor, this);
}

// The settings dialog works on a copy of the line, so Cancel changes nothing. Even after OK the
// values live only in m_line until CheckInput puts them into a record.
void CDlgPOSSet::OnSerialSettings() {
    CDlgPOSCOMSet settings;
    std::memcpy(settings.m_line, m_line, sizeof m_line);
    if (PosRunModal(settings, this) == IDOK)
        std::memcpy(m_line, settings.m_line, sizeof m_line);
}

// A camera may belong to one source only. A newly ticked camera is refused when another source
// holds it, while one that this source already had when the dialog opened passes. Unticking needs
// no check.
void CDlgPOSSet::ToggleChannel(int row) {
    if (row < 0 || row >= m_channels.GetItemCount() || !m_channels.GetCheck(row))
        return;
    const LONG channel = static_cast<LONG>(m_channels.GetItemData(row));
    const ULONGLONG own = m_nMode == 1 ? posui::CameraMask(m_record) : 0;
    const LONG holder = FindPosByCamera(channel);
    // Posting lets the click handler finish before OnChannelTaken opens its message box and clears
    // the tick.
    if (!(own >> channel & 1) && holder >= 0 && !(m_nMode == 1 && holder == m_record.POSID))
        PostMessage(WM_POS_CHANNEL_TAKEN, static_cast<WPARAM>(row), 0);
}

LRESULT CDlgPOSSet::OnChannelTaken(WPARAM row, LPARAM) {
    PosAsk(7060);
    m_channels.SetCheck(static_cast<int>(row), FALSE);
    return 0;
}

void CDlgPOSSet::OnChannelsClick(NMHDR* nm, LRESULT* result) {
    *result = 0;
    // The check box changes state with the click; the check of its new state follows it. A click
    // beside the check box shows the row's camera in the test view.
    const auto* click = reinterpret_cast<NMITEMACTIVATE*>(nm);
    const int row = click->iItem;
    if (row < 0)
        return;
    UINT flags = 0;
    m_channels.HitTest(click->ptAction, &flags);
    if (flags & LVHT_ONITEMSTATEICON)
        ToggleChannel(row);
    else if (!PreviewRow(row))
        PosAsk(7059);
}

// The camera is noted before the start and stays noted when the start fails, so OnDestroy calls
// StopPreview in either case. The result tells the caller whether to show an error.
bool CDlgPOSSet::PreviewRow(int row) {
    if (row < 0 || row >= m_channels.GetItemCount())
        return false;
    m_nPreviewChannel = static_cast<LONG>(m_channels.GetItemData(row));
    const bool ok = m_preview.StartPreview(m_nPreviewChannel, 0);
    std::printf("CDlgPOSSet test view: camera %ld %s\n", static_cast<long>(m_nPreviewChannel),
                ok ? "live" : "failed");
    std::fflush(stdout);
    return ok;
}

// Locks the form while a test runs. The channel list, Test and Cancel are left out of the ids, so
// the operator can still switch cameras, end the test or leave; OK (id 1) is locked.
void CDlgPOSSet::EnableInputs(bool on) {
    for (UINT id : {1688u, 1689u, 1220u, 1132u, 1270u, 1449u, 1699u, 1700u, 1461u, 1719u, 1693u, 1701u, 1u})
        if (CWnd* w = GetDlgItem(id))
            w->EnableWindow(on);
    // View rule and the delay list keep their own conditions.
    if (on) {
        m_buttons[4].EnableWindow(m_rule.GetCount() > 0);
        m_delay.EnableWindow(m_showData.GetCheck() == BST_CHECKED);
    }
}

// A source callback has no object of its own, so the dialog comes in through the user pointer
// given to SetCallback. It returns the length taken, or 0 when there was nothing to show.
int CDlgPOSSet::OnTestText(LONG, const BYTE* text, LONG length, void* user) {
    auto* dialog = static_cast<CDlgPOSSet*>(user);
    if (!dialog || !text || length < 1)
        return 0;
    dialog->m_preview.m_pager.SetText(text, length);
    std::printf("CDlgPOSSet test text: %ld lines\n",
                static_cast<long>(dialog->m_preview.m_pager.LineCount()));
    std::fflush(stdout);
    return length;
}

// Works as a toggle: with a test running it ends that test and returns false. It returns true only
// when a new test has started, so false can also mean refused input or a failed start.
bool CDlgPOSSet::OnTest() {
    if (m_testSource) {
        EndTest(false);
        return false;
    }
    POS_BASIC record{};
    if (!CheckInput(&record, true, false))
        return false;
    const bool modify = m_nMode == 1;
    // When modifying, the live source would compete with the test source for the same port or
    // server, so it stops first. Every way out from here must start it again: the failure branch
    // below does so, and EndTest does after a successful start.
    if (modify)
        g_PosManagement.StopPOS(m_record.POSID);
    std::unique_ptr<CParsePosData> source = PosOpenSource(record.Connection, record.RuleID);
    if (source) {
        source->SetCallback(POS_SLOT_DISPLAY, &CDlgPOSSet::OnTestText, this);
        source->EnableCallback(POS_SLOT_DISPLAY, TRUE);
        // A source that opened but would not start is closed and dropped, which leads into the
        // same failure branch as one that never opened.
        if (!source->Start()) {
            source->Close();
            source.reset();
        }
    }
    if (!source) {
        if (modify)
            g_PosManagement.StartPOS(m_record.POSID);
        return false;
    }
    m_preview.m_nPageSeconds = m_delay.GetCurSel() + 1;
    // m_testSource is set only once the source is running. OnTest and EndTest take it as the sign
    // that a test is active.
    m_testSource = std::move(source);
    m_buttons[2].SetWindowText(PosStr(1240));
    EnableInputs(false);
    std::printf("CDlgPOSSet test started\n");
    std::fflush(stdout);
    return true;
}

// Does nothing without a running test, so OnTest, OnDestroy and the destructor can each call it.
// With destroying set, the button and inputs are left alone because the window is going away.
void CDlgPOSSet::EndTest(bool destroying) {
    if (!m_testSource)
        return;
    // The source's thread ends before its callback goes and the source is freed.
    m_testSource->Stop();
    m_testSource->EnableCallback(POS_SLOT_DISPLAY, FALSE);
    m_testSource->SetCallback(POS_SLOT_DISPLAY, nullptr, nullptr);
    m_testSource->Close();
    m_testSource.reset();
    // Restarts the stored source under its stored settings; values tried in the test have not been
    // saved at this point.
    if (m_nMode == 1)
        g_PosManagement.StartPOS(m_record.POSID);
    if (!destroying) {
        m_buttons[2].SetWindowText(PosStr(1242));
        EnableInputs(true);
    }
}

// The test ends first because its callback writes into m_preview. Only then is the preview stopped
// and the base class called.
void CDlgPOSSet::OnDestroy() {
    EndTest(true);
    if (m_nPreviewChannel >= 0)
        m_preview.StopPreview(m_nPreviewChannel, 0);
    CDlgUI::OnDestroy();
}

CDlgPOSSet::CDlgPOSSet() : CDlgUI(IDD_POS_SET) {}

// Covers a dialog that goes away without WM_DESTROY. After OnDestroy the test source is already
// gone and this does nothing.
CDlgPOSSet::~CDlgPOSSet() {
    EndTest(true);
}

// Handles the connection list and the dialog's own buttons. Everything else, OK and Cancel
// included, goes to the base class.
BOOL CDlgPOSSet::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    if (id == 1689 && HIWORD(wParam) == CBN_SELCHANGE) {
        ShowConnectionControls(m_connection.GetCurSel());
        return TRUE;
    }
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (id) {
        case 1461:
            m_delay.EnableWindow(m_showData.GetCheck() == BST_CHECKED);
            return TRUE;
        case 1364:
            OnTest();
            return TRUE;
        case 1699:
            OnNewRule();
            return TRUE;
        case 1700:
            OnViewRule();
            return TRUE;
        case 1701:
            OnSerialSettings();
            return TRUE;
        }
    }
    return CDlgUI::OnCommand(wParam, lParam);
}

BOOL CDlgPOSSet::PreTranslateMessage(MSG* msg) {
    return PosSwallowInput(msg) || CDlgUI::PreTranslateMessage(msg);
}

HBRUSH CDlgPOSSet::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
    if (ctlColor == CTLCOLOR_EDIT)
        return CDlgUI::OnCtlColor(dc, wnd, ctlColor);
    return PosCtlBrush(dc, m_brush);
}

// ---- the source list page ----

BEGIN_MESSAGE_MAP(CDlgPOSManage, CDialog)
ON_NOTIFY(NM_CLICK, 1687, OnListClick)
ON_NOTIFY(NM_DBLCLK, 1687, OnListDblClk)
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

BOOL CDlgPOSManage::OnInitDialog() {
    CDialog::OnInitDialog();
    m_brush.CreateSolidBrush(RGB(199, 199, 201));
    m_list.SubclassDlgItem(1687, this);
    m_list.SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    CRect c;
    m_list.GetClientRect(&c);
    // Three columns are 100 pixels wide and the last takes the rest: a client width of 460 leaves
    // 160 for the linked channels.
    for (int col = 0; col < 4; ++col)
        m_list.InsertColumn(col, PosStr(7016 + col), LVCFMT_LEFT, col < 3 ? 100 : c.Width() - 300);
    m_list.SetItemBkColors(RGB(210, 210, 210), RGB(240, 240, 240));
    SkinWndScrol(&m_list, ScrollSkinBitmap());
    const UINT ids[3] = {1684, 1685, 1686};
    CRect first;
    GetDlgItem(1684)->GetWindowRect(&first);
    ScreenToClient(&first);
    // All three buttons are placed from the first one's template position, measured before the
    // loop moves it. Steps of 78 with a width of 76 leave a 2 pixel gap.
    for (int i = 0; i < 3; ++i) {
        PosSkinButton(m_buttons[i], this, ids[i]);
        m_buttons[i].MoveWindow(first.left + i * 78, first.top + 2, 76, 24);
    }
    // m_records is indexed by source id, while the list shows used sources only. With ids 0 and 3
    // in use, row 1 is source 3, which is why each row carries its id as item data.
    const std::array<POS_BASIC, 16> sources = ConfigOwner().PosSources();
    std::copy(sources.begin(), sources.end(), m_records);
    for (int id = 0; id < 16; ++id)
        ShowPosRow(m_records[id], m_list.GetItemCount(), false);
    Select(m_list.GetItemCount() > 0 ? 0 : -1);
    return TRUE;
}

void CDlgPOSManage::EnableButtons(bool on) {
    m_buttons[1].EnableWindow(on);
    m_buttons[2].EnableWindow(on);
}

// Keeps the selected row, the source id and the Modify and Delete buttons in step; change the
// selection through here. A row of -1 clears the first two and disables both buttons.
void CDlgPOSManage::Select(int row) {
    m_nSelRow = row;
    m_nSelPosId = row >= 0 ? static_cast<LONG>(m_list.GetItemData(row)) : -1;
    if (row >= 0)
        m_list.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    EnableButtons(row >= 0);
}

// Unused records get no row. With replace set, the texts of an existing row are overwritten;
// otherwise a row is inserted, and the index InsertItem returns is used from there on.
void CDlgPOSManage::ShowPosRow(POS_BASIC record, int row, bool replace) {
    if (!record.Used)
        return;
    if (replace)
        m_list.SetItemText(row, 0, PosNameText(record));
    else
        row = m_list.InsertItem(row, PosNameText(record));
    m_list.SetItemText(row, 1, PosStr(record.Connection.ConnectType == 0 ? 7020 : 7021));
    const RULE_PARAM rule = g_PosRuleTable.GetRule(record.RuleID);
    m_list.SetItemText(row, 2, std::string(rule.RuleName, strnlen(rule.RuleName, 32)).c_str());
    m_list.SetItemText(row, 3, posui::LinkedChannelNames(posui::CameraMask(record), ", ").c_str());
    m_list.SetItemData(row, static_cast<DWORD_PTR>(record.POSID));
}

void CDlgPOSManage::OnAdd() {
    CDlgPOSSet dialog;
    dialog.m_nMode = 0;
    if (PosRunModal(dialog, this) != IDOK)
        return;
    POS_BASIC record = dialog.m_record;
    // GetFreeID reserves an id as it hands it out, so the refusal path below must give it back. A
    // result outside 0 to 15 means no id is left.
    record.POSID = g_PosManagement.GetFreeID();
    if (record.POSID < 0 || record.POSID >= 16) {
        PosAsk(7061);
        return;
    }
    // Stored first: a refused source is not started, not listed, and its id stays free.
    if (ConfigOwner().SetPosSource(record) != ConfigStatus::Ok) {
        g_PosManagement.PutFreeID(record.POSID);
        PosAsk(7075);
        return;
    }
    const int row = m_list.GetItemCount();
    ShowPosRow(record, row, false);
    m_records[record.POSID] = record;
    if (!g_PosManagement.CreatePOSObject(record))
        return;
    g_PosManagement.StartPOS(record.POSID);
    HookSource(record.POSID);
    Select(row);
}

// The dialog edits a copy of the stored record, and the id is set again afterwards so the change
// lands on the same source. Once the change is stored, the running source is stopped and unhooked,
// modified, hooked again and then started, so its callbacks are in place before data arrives.
void CDlgPOSManage::OnModify() {
    if (m_nSelPosId < 0 || m_nSelPosId >= 16)
        return;
    CDlgPOSSet dialog;
    dialog.m_nMode = 1;
    dialog.m_record = m_records[m_nSelPosId];
    if (PosRunModal(dialog, this) != IDOK)
        return;
    const LONG id = m_nSelPosId;
    POS_BASIC record = dialog.m_record;
    record.POSID = id;
    // A refused change leaves the source running as it was stored.
    if (ConfigOwner().SetPosSource(record) != ConfigStatus::Ok) {
        PosAsk(7075);
        return;
    }
    m_records[id] = record;
    g_PosManagement.StopPOS(id);
    UnhookSource(id);
    if (!g_PosManagement.ModifyPOSObject(id, record))
        return;
    HookSource(id);
    g_PosManagement.StartPOS(id);
    ShowPosRow(record, m_nSelRow, true);
    Select(m_nSelRow);
}

void CDlgPOSManage::OnDelete() {
    if (m_nSelPosId < 0 || m_nSelPosId >= 16)
        return;
    if (PosAsk(7022, MB_YESNO | MB_ICONQUESTION | MB_RIGHT) != IDYES)
        return;
    const LONG id = m_nSelPosId;
    // A refused delete keeps the source stored, running and listed.
    if (ConfigOwner().ClearPosSource(id) != ConfigStatus::Ok) {
        PosAsk(7075);
        return;
    }
    g_PosManagement.StopPOS(id);
    UnhookSource(id);
    g_PosManagement.DeletePOSObject(id);
    m_records[id] = POS_BASIC();
    // Rows below the deleted one move up, so the old row number would now point at another source.
    // Select(-1) clears it and disables Modify and Delete.
    m_list.DeleteItem(m_nSelRow);
    Select(-1);
}

BOOL CDlgPOSManage::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
        case 1684:
            OnAdd();
            return TRUE;
        case 1685:
            OnModify();
            return TRUE;
        case 1686:
            OnDelete();
            return TRUE;
        }
    }
    return CDialog::OnCommand(wParam, lParam);
}

void CDlgPOSManage::OnListClick(NMHDR* nm, LRESULT* result) {
    *result = 0;
    // A click on empty space reports row -1, which clears the selection.
    Select(reinterpret_cast<NMITEMACTIVATE*>(nm)->iItem);
}

void CDlgPOSManage::OnListDblClk(NMHDR* nm, LRESULT* result) {
    *result = 0;
    const int row = reinterpret_cast<NMITEMACTIVATE*>(nm)->iItem;
    if (row < 0)
        return;
    // OnModify works on the selected id, so the row must be selected first.
    Select(row);
    OnModify();
}

BOOL CDlgPOSManage::PreTranslateMessage(MSG* msg) {
    return PosSwallowInput(msg) || CDialog::PreTranslateMessage(msg);
}

HBRUSH CDlgPOSManage::OnCtlColor(CDC* dc, CWnd*, UINT) {
    return PosCtlBrush(dc, m_brush);
}

// ---- the hub ----

BEGIN_MESSAGE_MAP(CDlgPOSApp, CDlgUI)
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

BOOL CDlgPOSApp::OnInitDialog() {
    CDlgUI::OnInitDialog();
    m_brush.CreateSolidBrush(RGB(185, 185, 187));
    for (int i = 0; i < 3; ++i) {
        m_tabs[i].SubclassDlgItem(1696 + i, this);
        m_tabs[i].MoveWindow(5 + i * 97, 0, 97, 31);
    }
    CRect c;
    GetClientRect(&c);
    // The tabs are 31 pixels high, so the page area begins right below them, with a 1 pixel margin
    // on either side.
    const CRect area(c.left + 1, 31, c.right - 1, c.bottom);
    m_manage.Create(this);
    m_rules.Create(this);
    // The page builds its controls from m_settings, so they must be copied in before Create.
    m_display.m_settings = theApp.m_PosDisplay;
    m_display.Create(this);
    for (CDialog* page : {static_cast<CDialog*>(&m_manage), static_cast<CDialog*>(&m_rules),
                          static_cast<CDialog*>(&m_display)})
        page->MoveWindow(&area);
    ShowPage(0);
    return TRUE;
}

// The chosen tab gets picture 1153 and the others 1152. Pages without a window are skipped, since
// ShowWindow needs one.
void CDlgPOSApp::ShowPage(int index) {
    for (int i = 0; i < 3; ++i)
        m_tabs[i].SetBitmapIds(i == index ? 1153 : 1152, 0xFFFF, i == index ? 1153 : 1152, 0xFFFF, 0, 0);
    CDialog* pages[3] = {&m_manage, &m_rules, &m_display};
    for (int i = 0; i < 3; ++i)
        if (pages[i]->m_hWnd)
            pages[i]->ShowWindow(i == index ? SW_SHOW : SW_HIDE);
}

BOOL CDlgPOSApp::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    if (HIWORD(wParam) == BN_CLICKED && id >= 1696 && id <= 1698) {
        // The tab ids 1696 to 1698 run in page order, so 1697 opens page 1, the rules.
        ShowPage(static_cast<int>(id - 1696));
        return TRUE;
    }
    return CDlgUI::OnCommand(wParam, lParam);
}

BOOL CDlgPOSApp::PreTranslateMessage(MSG* msg) {
    return PosSwallowInput(msg) || CDlgUI::PreTranslateMessage(msg);
}

HBRUSH CDlgPOSApp::OnCtlColor(CDC* dc, CWnd*, UINT) {
    return PosCtlBrush(dc, m_brush);
}

// Kept apart from ShowPosApplication so that core messages can be routed without opening the
// window, as the tests do.
void PosRouteCoreMessages() {
    SetPosMessageHandler(&ShowCoreMessage);
}

// Messages are routed before the hub exists, so faults raised while its pages are being created
// are shown too. The hub lives on the stack for as long as the modal loop runs.
void ShowPosApplication() {
    PosRouteCoreMessages();
    CDlgPOSApp hub;
    PosRunModal(hub, nullptr);
}
