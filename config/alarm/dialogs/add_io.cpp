/*
 * Puts up the dialog for adding or editing alarm inputs and outputs and hosts one of two child
 * pages, one for a serial alarm box and one for network alarm devices. The pages fill their lists
 * from g_pDlgCfgDevice->m_copies, so that object must exist before a page is created. While the
 * user edits, the list rows hold the names, states and ticks; OnOK has SaveParam check them and
 * write them back to the copies. A test drives the real engine: its callbacks arrive on other
 * threads and only post WM_INPUT_FIRED to the page, which then recolours its indicators.
 */
#include "config/alarm/periph_pages.h"
#include "scroll_skin.h"

#include "config/system/dialog_kit.h"
#include "core/tool_list.h"
#include "db/pool.h"
#include "engine/app_object.h"
#include "panturo/panturo.h"
#include "ui/skinscroll.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// The engine's test callbacks are static and get no object, so they find their page through these
// pointers. Constructors and destructors write them while engine threads may read them, hence the
// atomics.
std::atomic<CDlgAddLocalIODev*> g_pDlgAddLocalIODev{nullptr};
std::atomic<CDlgAddNetIODev*> g_pDlgAddNetIODev{nullptr};

namespace {

constexpr UINT kTextOpen = 1236, kTextClosed = 1235, kStartTest = 1242, kStopTest = 1240;
// Tags for the low 16 bits of a row's item data; the high 16 bits hold the port or the entry
// index. An output with index 5 is stored as 5 * 65536 + 1001 = 328681, which gives back 5 through
// data >> 16 and 1001 through data & 0xFFFF.
constexpr DWORD kInputRow = 1000, kOutputRow = 1001;
const COLORREF kIdle = RGB(0xB0, 0xB0, 0xB0), kFired = RGB(0xE0, 0x30, 0x30), kOn = RGB(0x30, 0xB0, 0x40);

// Gives the normal, hover and focus states one colour, so an indicator keeps showing its value
// when the mouse is over it or it has the focus.
void Face(CButtonST& button, COLORREF colour) {
    button.SetStateColor(CButtonST::BTNST_COLOR_BK_OUT, colour, FALSE);
    button.SetStateColor(CButtonST::BTNST_COLOR_BK_IN, colour, FALSE);
    button.SetStateColor(CButtonST::BTNST_COLOR_BK_FOCUS, colour, TRUE);
}

// Replaces whatever the combo held. The order of the texts matters to callers: the serial settings
// are stored as the selected index, not as text, so inserting or moving an entry would change the
// meaning of saved values.
void AddStrings(CWnd* dialog, UINT id, std::initializer_list<CString> texts) {
    dialog->SendDlgItemMessage(id, CB_RESETCONTENT, 0, 0);
    for (const CString& text : texts)
        dialog->SendDlgItemMessage(id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<LPCSTR>(text)));
}

// Returns CB_ERR (-1) when nothing is selected; callers that need an index have to clamp it.
int Sel(CWnd* dialog, UINT id) {
    return static_cast<int>(dialog->SendDlgItemMessage(id, CB_GETCURSEL, 0, 0));
}

// The name edit of a page: the selected row's name column takes a checked name; FALSE (told, focus
// on the edit) for a refused one.
BOOL TakeName(CDialog* page, CListCtrlEx& list, UINT editId, int column, PortNameEdit& edit) {
    // The message box takes the focus from the edit, which can send another kill-focus
    // notification; the refusing flag stops that nested call from opening a second box. With no
    // valid row, or with the edit disabled, there is no name to take, and that counts as success
    // so that a save can go on.
    if (edit.refusing || edit.row < 0 || edit.row >= list.GetItemCount() ||
        !page->GetDlgItem(editId)->IsWindowEnabled())
        return TRUE;
    CString text;
    page->GetDlgItemText(editId, text);
    std::string name = static_cast<LPCSTR>(text);
    const bool safe = IsSafeSqlText(name) != 0;
    if (!safe || name.empty()) {
        edit.refusing = true;
        InfoBox(safe ? 1738 : 1737);
        edit.refusing = false;
        page->GetDlgItem(editId)->SetFocus();
        return FALSE;
    }
    // The records keep names in 32-byte fields, so 31 bytes leave room for the terminator.
    if (name.size() > 31)
        name.resize(31);
    list.SetItemText(edit.row, column, name.c_str());
    return TRUE;
}

void SetRowIcon(CListCtrlEx& list, int row, int column, int image) {
    LVITEM item{};
    item.mask = LVIF_IMAGE;
    item.iItem = row;
    item.iSubItem = column;
    item.iImage = image;
    list.SetItem(&item);
}

// Bounded by the array size, so a field with all 32 bytes used and no terminator is still read
// correctly.
CString Field(const char (&text)[32]) {
    return CString(text, static_cast<int>(strnlen(text, sizeof text)));
}

} // namespace

// ---- the dialog ----

BEGIN_MESSAGE_MAP(CDlgAddIOMain, CDlgUI)
END_MESSAGE_MAP()

BOOL CDlgAddIOMain::OnInitDialog() {
    CDlgUI::OnInitDialog();
    static const UINT captions[5] = {1365, 1366, 1367, 1368, 1369};
    // The mode indexes the captions, 0 to 4; any other value leaves the title as the dialog
    // template has it.
    if (m_nMode >= 0 && m_nMode < 5)
        SetWindowText(SystemText(captions[m_nMode]));
    m_btnOk.SubclassDlgItem(IDOK, this);
    m_btnCancel.SubclassDlgItem(IDCANCEL, this);
    SkinDialogButton(m_btnOk);
    SkinDialogButton(m_btnCancel);
    GetDlgItem(IDC_KEYBOARD)->ShowWindow(SW_HIDE);
    // Modes 1 and 4 use the serial box page, the rest the network page. OnOK and RestorPreComState
    // repeat this test and must agree with it, since only the page chosen here gets a window.
    const bool local = m_nMode == 1 || m_nMode == 4;
    CDialog& page = local ? static_cast<CDialog&>(m_dlgLocalIO) : static_cast<CDialog&>(m_dlgNetIO);
    // The mode has to be set before Create, because the page's OnInitDialog runs inside that call
    // and already reads it to choose columns and starting values.
    m_dlgLocalIO.m_nMode = m_nMode;
    m_dlgNetIO.m_nMode = m_nMode;
    if (!page.Create(local ? CDlgAddLocalIODev::IDD : CDlgAddNetIODev::IDD, this)) {
        EndDialog(IDCANCEL);
        return TRUE;
    }
    // The placeholder control marks the page's area. Its rectangle comes in screen coordinates,
    // while MoveWindow on a child expects the parent's client coordinates.
    CRect place;
    GetDlgItem(IDC_PLACE)->GetWindowRect(&place);
    ScreenToClient(&place);
    page.MoveWindow(&place);
    page.ShowWindow(SW_SHOW);
    return TRUE;
}

void CDlgAddIOMain::OnOK() {
    const bool local = m_nMode == 1 || m_nMode == 4;
    // A refused save leaves the dialog open, with a running test untouched. The test is stopped
    // and the engine reloaded only once the page has accepted its input.
    if (!(local ? m_dlgLocalIO.SaveParam() : m_dlgNetIO.SaveParam()))
        return;
    RestorPreComState();
    CDlgUI::OnOK();
}

void CDlgAddIOMain::OnCancel() {
    RestorPreComState();
    CDlgUI::OnCancel();
}

void CDlgAddIOMain::RestorPreComState() {
    // The serial page may never have been created, so its window is checked before its buttons are
    // touched. Stopping the test switches off the outputs it left on and unloads the box, which
    // must happen before the configured equipment is loaded again.
    if (m_dlgLocalIO.m_hWnd && m_dlgLocalIO.m_bTesting)
        m_dlgLocalIO.ChangeParamToRestoreBtn();
    if (!(m_nMode == 1 || m_nMode == 4) || !m_dlgLocalIO.m_bTested)
        return;
    // Cleared first, so a second call does not reload again. The reload takes its settings from
    // theApp.m_sysEquip, not from the copies that SaveParam may just have changed.
    m_dlgLocalIO.m_bTested = FALSE;
    if (ReloadSerialEquipment(theApp.m_sysEquip, true) != 0)
        OutputDebugString("QV-TRACE CDlgAddIOMain::RestorPreComState() LoadParam Failed !");
}

BOOL CDlgAddIOMain::PreTranslateMessage(MSG* msg) {
    if (FilterDialogInput(msg))
        return TRUE;
    return CDlgUI::PreTranslateMessage(msg);
}

// ---- the alarm box page ----

const UINT CDlgAddLocalIODev::kInputIds[16] = {1691, 1692, 1693, 1694, 1695, 1696, 1697, 1698,
                                               1699, 1700, 1701, 1284, 1285, 1286, 1287, 1288};

BEGIN_MESSAGE_MAP(CDlgAddLocalIODev, CDialog)
ON_BN_CLICKED(CDlgAddLocalIODev::IDC_TEST, OnBnClickedBtnTest)
ON_CONTROL_RANGE(BN_CLICKED, CDlgAddLocalIODev::IDC_OUT_FIRST, CDlgAddLocalIODev::IDC_OUT_FIRST + 15,
                 OnBtnRelayOut)
ON_CBN_SELCHANGE(CDlgAddLocalIODev::IDC_COM, OnLineChanged)
ON_CBN_SELCHANGE(CDlgAddLocalIODev::IDC_BAUD, OnLineChanged)
ON_CBN_SELCHANGE(CDlgAddLocalIODev::IDC_PARITY, OnLineChanged)
ON_CBN_SELCHANGE(CDlgAddLocalIODev::IDC_DATABIT, OnLineChanged)
ON_CBN_SELCHANGE(CDlgAddLocalIODev::IDC_STOPBIT, OnLineChanged)
ON_EN_CHANGE(CDlgAddLocalIODev::IDC_ADDRESS, OnLineChanged)
ON_EN_KILLFOCUS(CDlgAddLocalIODev::IDC_NAME, OnNameLeft)
ON_NOTIFY(NM_CLICK, CDlgAddLocalIODev::IDC_LIST, OnClickPortList)
ON_MESSAGE(CDlgAddLocalIODev::WM_INPUT_FIRED, OnInputFired)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CDlgAddLocalIODev::CDlgAddLocalIODev() : CDialog(IDD) {
    g_pDlgAddLocalIODev = this;
}

CDlgAddLocalIODev::~CDlgAddLocalIODev() {
    // The hook is taken out before the pointer is cleared, as the callback reaches the page
    // through that pointer. Without a hook of its own the page leaves the engine's slot alone.
    if (m_bHooked)
        theApp.m_sys.SysSetAlarmInTestHook(nullptr);
    g_pDlgAddLocalIODev = nullptr;
}

BOOL CDlgAddLocalIODev::OnInitDialog() {
    CDialog::OnInitDialog();
    m_btnTest.SubclassDlgItem(IDC_TEST, this);
    SkinDialogButton(m_btnTest);
    // The sixteen input and sixteen output buttons serve as lamps. The inputs stay disabled for
    // good; the outputs are enabled during a test, as far as the box has them.
    for (int i = 0; i < 16; ++i) {
        m_btnIn[i].SubclassDlgItem(kInputIds[i], this);
        m_btnIn[i].SetFlatStyle(TRUE, FALSE);
        m_btnIn[i].EnableWindow(FALSE);
        m_btnOut[i].SubclassDlgItem(IDC_OUT_FIRST + i, this);
        m_btnOut[i].SetFlatStyle(TRUE, FALSE);
        m_btnOut[i].SetWindowText(std::to_string(i + 1).c_str());
        m_btnOut[i].EnableWindow(FALSE);
    }
    ShowIndicators();
    AddStrings(this, IDC_MODEL, {"VYK_Alarm"});
    SendDlgItemMessage(IDC_MODEL, CB_SETCURSEL, 0, 0);
    GetDlgItem(IDC_MODEL)->EnableWindow(FALSE);
    SendDlgItemMessage(IDC_TYPE, CB_RESETCONTENT, 0, 0);
    const std::vector<std::string> types = AlarmBoxTypeNames();
    for (const std::string& name : types)
        SendDlgItemMessage(IDC_TYPE, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    GetDlgItem(IDC_TYPE)->EnableWindow(FALSE);
    AddStrings(this, IDC_BAUD,
               {"50", "75", "110", "150", "300", "600", "1200", "2400", "4800", "9600", "19200", "38400",
                "57600", "76800", "115.2K"});
    AddStrings(this, IDC_PARITY, {SystemText(1271), SystemText(1272), SystemText(1273)});
    AddStrings(this, IDC_DATABIT, {"5", "6", "7", "8"});
    AddStrings(this, IDC_STOPBIT, {"1", "2"});
    AddStrings(this, IDC_FLOW, {SystemText(1274), SystemText(1275), SystemText(1276)});
    SendDlgItemMessage(IDC_COM, CB_RESETCONTENT, 0, 0);
    for (int i = 1; i <= 10; ++i)
        SendDlgItemMessage(IDC_COM, CB_ADDSTRING, 0,
                           reinterpret_cast<LPARAM>(("COM" + std::to_string(i)).c_str()));
    const SysEquipRecord& e = g_pDlgCfgDevice->m_copies.equip;
    int type = 0, address = 0, com = 0;
    BYTE line[5]{};
    if (m_nMode == 4) {
        const AlarmBoxParam& box = e.AlarmBox;
        // Caps the stored counts at 32 rows for each kind. The lamps cover just the first 16
        // ports, so a higher port has a list row but no lamp.
        m_nInNum = std::min<int>(box.boxInputNum, 32);
        m_nOutNum = std::min<int>(box.boxOutputNum, 32);
        address = box.boxAddress;
        type = box.boxType;
        // Takes five consecutive bytes starting at boxBaudRate. Each is a combo index in the order
        // of lineIds below: baud, parity, data bits, stop bits, flow. A baud byte of 9, for
        // instance, selects "9600".
        std::memcpy(line, &box.boxBaudRate, 5);
        // The record counts ports from 1 and the combo from 0: a stored 3 becomes index 2, "COM3".
        // A value outside 1 to 10 falls back to COM1.
        com = e.byAlmComPort >= 1 && e.byAlmComPort <= 10 ? e.byAlmComPort - 1 : 0;
    } else {
        const AlarmBoxDefaults d = AlarmBoxTypeDefaults();
        m_nInNum = d.inputs;
        m_nOutNum = d.outputs;
        std::memcpy(line, d.line, 5);
        // The library's second type when it has one, else its first: never an empty choice.
        type = types.size() >= 2 ? 1 : 0;
    }
    SendDlgItemMessage(IDC_TYPE, CB_SETCURSEL, type, 0);
    SetDlgItemInt(IDC_ADDRESS, address, FALSE);
    SendDlgItemMessage(IDC_ADDRESS, EM_LIMITTEXT, 3, 0);
    SetUpTipEdit(m_editAddress, this, IDC_ADDRESS, 1906);
    SendDlgItemMessage(IDC_COM, CB_SETCURSEL, com, 0);
    const UINT lineIds[5] = {IDC_BAUD, IDC_PARITY, IDC_DATABIT, IDC_STOPBIT, IDC_FLOW};
    for (int i = 0; i < 5; ++i)
        SendDlgItemMessage(lineIds[i], CB_SETCURSEL, line[i], 0);
    m_listPort.SubclassDlgItem(IDC_LIST, this);
    InitList();
    SkinWndScrol(&m_listPort, AlarmScrollSkin());
    SendDlgItemMessage(IDC_NAME, EM_LIMITTEXT, 31, 0);
    GetDlgItem(IDC_NAME)->EnableWindow(FALSE);
    return TRUE;
}

// Builds one row for each port, inputs first, so input p sits at row p and output p at row
// m_nInNum + p. With 16 inputs, output 2 is row 18 and shows the number 03. The code that overlays
// saved names below relies on this layout.
void CDlgAddLocalIODev::InitList() {
    m_listPort.SetExtendedStyle(m_listPort.GetExtendedStyle() | LVS_EX_CHECKBOXES | LVS_EX_GRIDLINES |
                                LVS_EX_FULLROWSELECT);
    m_listPort.InsertColumn(0, "", LVCFMT_LEFT, 20);
    m_listPort.InsertColumn(1, "ID", LVCFMT_LEFT, 30);
    m_listPort.InsertColumn(2, SystemText(1357), LVCFMT_LEFT, 200);
    char number[8];
    for (int i = 0; i < m_nInNum + m_nOutNum; ++i) {
        const bool output = i >= m_nInNum;
        const int port = output ? i - m_nInNum : i;
        const int row = m_listPort.InsertItem(LVIF_PARAM, i, "", 0, 0, 0,
                                              DWORD(port) * 65536 + (output ? kOutputRow : kInputRow));
        std::snprintf(number, sizeof number, "%02d", port + 1);
        m_listPort.SetItemText(row, 1, number);
        CString name;
        // Each row starts with a default name made from its port number counted from 1; in mode 4
        // a saved name may replace it.
        name.Format(SystemText(output ? 1359 : 1358), port + 1);
        m_listPort.SetItemText(row, 2, name);
    }
    if (m_nMode != 4)
        return;
    const PeriphCopies& c = g_pDlgCfgDevice->m_copies;
    // Entries of both kinds share one index range, so a single pass covers sensors and relays.
    // Only local, added entries whose port lies within the counts of this box are applied; the
    // range check also keeps an input's name from landing in the output rows.
    for (int i = 0; i < PERIPH_ENTRIES; ++i) {
        const SensorDeviceItem& in = c.sensors[i];
        if (in.IsLocal && in.HasAdded && in.byIndex < m_nInNum) {
            m_listPort.SetItemText(in.byIndex, 2, ShownDefaultName(Field(in.SensorName)));
            m_listPort.SetCheck(in.byIndex, in.IsUsed != 0);
        }
        const RelayDeviceRecord& out = c.relays[i];
        if (out.IsLocal && out.HasAdded && out.byIndex < m_nOutNum) {
            m_listPort.SetItemText(out.byIndex + m_nInNum, 2, ShownDefaultName(Field(out.RelayName)));
            m_listPort.SetCheck(out.byIndex + m_nInNum, out.IsUsed != 0);
        }
    }
}

// Collects the page into a plain form for CheckLocalBox, MakeAlarmBoxParam and ApplyLocalBox
// without changing any stored settings. Only an empty address is refused here, with a message and
// the focus on the edit; the remaining checks belong to the callers.
BOOL CDlgAddLocalIODev::ReadForm(LocalBoxForm* f) {
    CString text;
    GetDlgItemText(IDC_ADDRESS, text);
    if (text.Trim().IsEmpty()) {
        InfoBox(1736);
        GetDlgItem(IDC_ADDRESS)->SetFocus();
        return FALSE;
    }
    f->address = std::atoi(text);
    // A combo without a selection returns -1, which becomes the first entry. For the line settings
    // this also keeps -1 from turning into 255 in the BYTE cast.
    f->comChooser = std::max(0, Sel(this, IDC_COM));
    f->type = std::max(0, Sel(this, IDC_TYPE));
    const UINT lineIds[5] = {IDC_BAUD, IDC_PARITY, IDC_DATABIT, IDC_STOPBIT, IDC_FLOW};
    for (int i = 0; i < 5; ++i)
        f->line[i] = BYTE(std::max(0, Sel(this, lineIds[i])));
    f->inputs = m_nInNum;
    f->outputs = m_nOutNum;
    f->rows.clear();
    for (int row = 0; row < m_listPort.GetItemCount(); ++row) {
        const DWORD data = DWORD(m_listPort.GetItemData(row));
        // Splits the item data back into kind and port. The name and the tick come from the list
        // itself, so unsaved edits are included.
        f->rows.push_back({(data & 0xFFFF) == kOutputRow, int(data >> 16),
                           static_cast<LPCSTR>(m_listPort.GetItemText(row, 2)),
                           m_listPort.GetCheck(row) != 0});
    }
    return TRUE;
}

void CDlgAddLocalIODev::ShowIndicators() {
    for (int i = 0; i < 16; ++i) {
        Face(m_btnIn[i], kIdle);
        Face(m_btnOut[i], m_byOutState[i] ? kOn : kIdle);
    }
}

// Works as a toggle. Starting a test checks the form, unloads the running alarm setup, frees the
// serial ports, loads the one box described by the form and, last, installs the input hook.
void CDlgAddLocalIODev::OnBnClickedBtnTest() {
    if (m_bTesting) {
        ChangeParamToRestoreBtn();
        return;
    }
    // Everything is checked before the test takes the serial ports.
    LocalBoxForm form;
    if (!ReadForm(&form))
        return;
    if (const unsigned refusal = CheckLocalBox(form, g_pDlgCfgDevice->m_cmbSmsCom.GetCurSel(),
                                               g_pDlgCfgDevice->m_cmbPtzCom.GetCurSel(), false)) {
        InfoBox(refusal);
        return;
    }
    m_bTesting = TRUE;
    // Unlike m_bTesting, this stays set after the test stops. It tells RestorPreComState that the
    // engine no longer runs the configured equipment and needs a reload when the dialog closes.
    m_bTested = TRUE;
    m_btnTest.SetWindowText(SystemText(kStopTest));
    std::memset(m_byOutState, 0, sizeof m_byOutState);
    ShowIndicators();
    for (int i = 0; i < 16; ++i)
        m_btnOut[i].EnableWindow(i < m_nOutNum);
    CSysCore& core = theApp.m_sys;
    // Windows lets a serial port be open only once at a time, so the current alarm box, the SMS
    // service and the open COM port are let go before LoadParam opens the port chosen for the
    // test.
    core.m_FunAlarm.LoadParam(nullptr, 0);
    if (core.m_Services)
        core.m_Services->StopSms();
    CloseComPort();
    const AlarmBoxParam param = MakeAlarmBoxParam(form);
    void* node = std::malloc(sizeof param);
    if (!node) {
        OutputDebugString("QV-TRACE CDlgAddLocalIODev::OnBnClickedBtnTest() malloc node.m_pbuf Failed");
        return;
    }
    std::memcpy(node, &param, sizeof param);
    CToolList list;
    // The block is freed here only when AddNode refuses it; once it has been added, this function
    // must not free it.
    if (list.AddNode(nullptr, 0, 0, 0, 0, 0, node, nullptr) != 0) {
        std::free(node);
        OutputDebugString("QV-TRACE OnBnClickedBtnTest  tList.AddNode Failed");
        return;
    }
    // The loader gets the port number counted from 1, the combo index is counted from 0: index 2
    // means COM3.
    if (core.m_FunAlarm.LoadParam(&list, form.comChooser + 1) != 0) {
        OutputDebugString("QV-TRACE OnBnClickedBtnTest LoadParam Failed");
        InfoBox(3793);
        return;
    }
    // Installed only after the box has loaded. m_bHooked lets the destructor tell whether the
    // engine may still hold this page's callback.
    core.SysSetAlarmInTestHook(&CDlgAddLocalIODev::AlarmInTestHook);
    m_bHooked = true;
}

void CDlgAddLocalIODev::AlarmInTestHook(int input, DWORD) {
    // The library's reader thread under the engine's hook lock: only a post, never a wait.
    CDlgAddLocalIODev* page = g_pDlgAddLocalIODev.load();
    if (page && page->m_hWnd && input >= 0 && input < 16)
        ::PostMessage(page->m_hWnd, WM_INPUT_FIRED, WPARAM(input), 0);
}

LRESULT CDlgAddLocalIODev::OnInputFired(WPARAM input, LPARAM) {
    // A message posted just before the test stopped can still arrive afterwards, so the flag is
    // checked again. A lamp that has turned red stays red until ShowIndicators runs at the next
    // start or stop.
    if (m_bTesting && input < 16) {
        Face(m_btnIn[input], kFired);
        m_btnIn[input].Invalidate();
    }
    return 0;
}

// One handler serves all sixteen output buttons; the offset from the first control ID is the
// output number. Each click flips the remembered state, and that same state is sent to the relay.
void CDlgAddLocalIODev::OnBtnRelayOut(UINT id) {
    const int k = int(id) - IDC_OUT_FIRST;
    if (!m_bTesting || k < 0 || k >= 16)
        return;
    m_byOutState[k] = m_byOutState[k] ? 0 : 1;
    Face(m_btnOut[k], m_byOutState[k] ? kOn : kIdle);
    m_btnOut[k].Invalidate();
    theApp.m_sys.m_FunAlarm.SetRelay(0, k, m_byOutState[k]);
}

// Stops the test and leaves the engine with no alarm box loaded. It does not bring the earlier
// setup back; RestorPreComState does that when the dialog closes. Calling it without a running
// test does nothing.
void CDlgAddLocalIODev::ChangeParamToRestoreBtn() {
    if (!m_bTesting)
        return;
    theApp.m_sys.SysSetAlarmInTestHook(nullptr);
    m_bHooked = false;
    // Outputs switched during the test go off before the box is unloaded.
    for (int k = 0; k < 16; ++k)
        if (m_byOutState[k])
            theApp.m_sys.m_FunAlarm.SetRelay(0, k, 0);
    theApp.m_sys.m_FunAlarm.LoadParam(nullptr, 0);
    m_bTesting = FALSE;
    m_btnTest.SetWindowText(SystemText(kStartTest));
    // Cleared only after the loop above, which needs these states to know the outputs to switch
    // off, and before ShowIndicators, which paints from them.
    std::memset(m_byOutState, 0, sizeof m_byOutState);
    ShowIndicators();
    for (CButtonST& b : m_btnOut)
        b.EnableWindow(FALSE);
}

// The loaded box still uses the old port, line settings and address, so changing one of them ends
// a running test. The user has to start it again with the new values.
void CDlgAddLocalIODev::OnLineChanged() {
    if (m_bTesting)
        ChangeParamToRestoreBtn();
}

void CDlgAddLocalIODev::OnClickPortList(NMHDR*, LRESULT* result) {
    *result = 0;
    // By the time the click is reported the list has taken the focus, so OnNameLeft has already
    // stored the name for the previous row. A click on no row gives -1, which disables the edit
    // and makes TakeName do nothing.
    const int row = m_listPort.GetNextItem(-1, LVNI_SELECTED);
    m_name.row = row;
    GetDlgItem(IDC_NAME)->EnableWindow(row >= 0);
    if (row >= 0)
        SetDlgItemText(IDC_NAME, m_listPort.GetItemText(row, 2));
}

void CDlgAddLocalIODev::OnNameLeft() {
    (void)TakeName(this, m_listPort, IDC_NAME, 2, m_name); // a refusal was shown and keeps the focus
}

int CDlgAddLocalIODev::SaveParam() {
    LocalBoxForm form;
    const int sms = g_pDlgCfgDevice->m_cmbSmsCom.GetCurSel(), ptz = g_pDlgCfgDevice->m_cmbPtzCom.GetCurSel();
    // Puts a name still standing in the edit into its row before ReadForm reads the list; a
    // refused name stops the save before the copies are touched.
    if (!TakeName(this, m_listPort, IDC_NAME, 2, m_name))
        return 0;
    // The port clashes come first, as at a test; then the ticks and the address.
    if (!ReadForm(&form))
        return 0;
    if (const unsigned refusal = CheckLocalBox(form, sms, ptz, true)) {
        InfoBox(refusal);
        return 0;
    }
    ApplyLocalBox(g_pDlgCfgDevice->m_copies, form, m_nMode == 4);
    return 1;
}

void CDlgAddLocalIODev::OnDestroy() {
    // The parent receives WM_DESTROY while its child controls still exist, so the test button and
    // the lamps can still be updated here.
    ChangeParamToRestoreBtn();
    UnSkinWndScrol(&m_listPort);
    CDialog::OnDestroy();
}

BOOL CDlgAddLocalIODev::PreTranslateMessage(MSG* msg) {
    if (FilterDialogInput(msg))
        return TRUE;
    return CDialog::PreTranslateMessage(msg);
}

// ---- the network alarm device page ----

BEGIN_MESSAGE_MAP(CDlgAddNetIODev, CDialog)
ON_BN_CLICKED(CDlgAddNetIODev::IDC_TEST, OnBnClickedBtnTest)
ON_BN_CLICKED(CDlgAddNetIODev::IDC_OUT_TEST, OnBtnOutTest)
ON_NOTIFY(NM_CLICK, CDlgAddNetIODev::IDC_LIST, OnClickPortList)
ON_EN_KILLFOCUS(CDlgAddNetIODev::IDC_NAME, OnNameLeft)
ON_CBN_SELCHANGE(CDlgAddNetIODev::IDC_STATE, OnSelchangeState)
ON_MESSAGE(CDlgAddNetIODev::WM_INPUT_FIRED, OnInputFired)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CDlgAddNetIODev::CDlgAddNetIODev() : CDialog(IDD) {
    g_pDlgAddNetIODev = this;
}

CDlgAddNetIODev::~CDlgAddNetIODev() {
    theApp.m_sys.SysSetNetIOTestFlag(nullptr);
    g_pDlgAddNetIODev = nullptr;
}

BOOL CDlgAddNetIODev::OnInitDialog() {
    CDialog::OnInitDialog();
    m_images.Create(16, 16, ILC_COLOR16 | ILC_MASK, 3, 1);
    // The drawing order fixes the image numbers used by SetRowIcon: 0 grey, 1 red, 2 green.
    for (COLORREF colour : {kIdle, kFired, kOn})
        AddDrawnIcon(m_images, [colour](CDC& dc) {
            CBrush brush(colour);
            CBrush* old = dc.SelectObject(&brush);
            dc.Ellipse(3, 3, 13, 13);
            dc.SelectObject(old);
        });
    m_btnTest.SubclassDlgItem(IDC_TEST, this);
    m_btnOutTest.SubclassDlgItem(IDC_OUT_TEST, this);
    SkinDialogButton(m_btnTest);
    SkinDialogButton(m_btnOutTest);
    m_btnOutTest.SetWindowText(SystemText(1395));
    AddStrings(this, IDC_STATE, {SystemText(kTextOpen), SystemText(kTextClosed)});
    GetDlgItem(IDC_STATE)->EnableWindow(FALSE);
    GetDlgItem(IDC_NAME)->EnableWindow(FALSE);
    SendDlgItemMessage(IDC_NAME, EM_LIMITTEXT, 31, 0);
    // The output test is usable from the start: before the first test it switches outputs on its own.
    m_btnOutTest.ShowWindow(SW_HIDE);
    m_listPort.SubclassDlgItem(IDC_LIST, this);
    m_listPort.SetImageList(&m_images, LVSIL_SMALL);
    DWORD style = LVS_EX_FULLROWSELECT | LVS_EX_SUBITEMIMAGES | LVS_EX_GRIDLINES;
    // Mode 0 has tick boxes and six columns, the other modes four columns without ticks. The icon,
    // name and state therefore sit at different positions, and the rest of the page asks
    // IconColumn, NameColumn and StateColumn instead of using fixed numbers.
    if (m_nMode == 0) {
        style |= LVS_EX_CHECKBOXES;
        m_listPort.InsertColumn(0, "", LVCFMT_LEFT, 20);
        m_listPort.InsertColumn(1, SystemText(1360), LVCFMT_CENTER, 50);
        m_listPort.InsertColumn(2, SystemText(1357), LVCFMT_LEFT, 200);
        m_listPort.InsertColumn(3, SystemText(4008), LVCFMT_LEFT, 50);
        m_listPort.InsertColumn(4, SystemText(1361), LVCFMT_LEFT, 80);
        m_listPort.InsertColumn(5, SystemText(1362), LVCFMT_LEFT, 70);
    } else {
        m_listPort.InsertColumn(0, SystemText(1360), LVCFMT_CENTER, 50);
        m_listPort.InsertColumn(1, SystemText(1357), LVCFMT_LEFT, 200);
        m_listPort.InsertColumn(2, SystemText(4008), LVCFMT_LEFT, 60);
        m_listPort.InsertColumn(3, SystemText(1361), LVCFMT_LEFT, 60);
    }
    m_listPort.SetExtendedStyle(m_listPort.GetExtendedStyle() | style);
    const PeriphCopies& c = g_pDlgCfgDevice->m_copies;
    for (auto [output, entry] : NetPageEntries(c, m_nMode)) {
        const int row = m_listPort.GetItemCount();
        // The high half of the item data holds the index into the relay or sensor copies, not the
        // row number, because NetPageEntries picks the entries to show.
        m_listPort.InsertItem(LVIF_PARAM, row, "", 0, 0, 0,
                              DWORD(entry) * 65536 + (output ? kOutputRow : kInputRow));
        const BYTE mode = output ? c.relays[entry].Mode : c.sensors[entry].Mode;
        const LONG login = output ? c.relays[entry].Handle : c.sensors[entry].LoginHandle;
        SetRowIcon(m_listPort, row, IconColumn(), output ? 2 : 0);
        m_listPort.SetItemText(
            row, NameColumn(),
            ShownDefaultName(output ? Field(c.relays[entry].RelayName) : Field(c.sensors[entry].SensorName)));
        m_listPort.SetItemText(row, StateColumn(), SystemText(mode == 1 ? kTextClosed : kTextOpen));
        // The connection text goes into the column right after the state, so those two must stay
        // neighbours in both layouts. A negative handle selects text 1364.
        m_listPort.SetItemText(row, StateColumn() + 1, SystemText(login < 0 ? 1364 : 1363));
        if (m_nMode == 0)
            m_listPort.SetItemText(row, 5, SystemText(output ? 1120 : 1220));
    }
    SkinWndScrol(&m_listPort, AlarmScrollSkin());
    return TRUE;
}

void CDlgAddNetIODev::OnClickPortList(NMHDR*, LRESULT* result) {
    *result = 0;
    const int row = m_listPort.GetNextItem(-1, LVNI_SELECTED);
    m_name.row = row;
    GetDlgItem(IDC_STATE)->EnableWindow(row >= 0);
    GetDlgItem(IDC_NAME)->EnableWindow(row >= 0);
    if (row < 0) {
        SendDlgItemMessage(IDC_STATE, CB_SETCURSEL, WPARAM(-1), 0);
        m_btnOutTest.ShowWindow(SW_HIDE);
        return;
    }
    const DWORD data = DWORD(m_listPort.GetItemData(row));
    const bool output = (data & 0xFFFF) == kOutputRow;
    m_btnOutTest.ShowWindow(output ? SW_SHOW : SW_HIDE);
    if (output)
        m_btnOutTest.SetWindowText(SystemText(1395));
    SetDlgItemText(IDC_NAME, m_listPort.GetItemText(row, NameColumn()));
    // The list keeps the state only as text, and comparing with the "closed" text turns it back
    // into a combo index. The two state texts must therefore differ in every language, or the
    // choice would be lost.
    SendDlgItemMessage(IDC_STATE, CB_SETCURSEL,
                       m_listPort.GetItemText(row, StateColumn()) == SystemText(kTextClosed) ? 1 : 0, 0);
}

void CDlgAddNetIODev::OnNameLeft() {
    (void)TakeName(this, m_listPort, IDC_NAME, NameColumn(), m_name); // a refusal keeps the focus
}

void CDlgAddNetIODev::OnSelchangeState() {
    const int row = m_listPort.GetNextItem(-1, LVNI_SELECTED);
    if (row < 0)
        return;
    // The combo lists open first and closed second, so index 0 stands for open and anything else
    // is taken as closed.
    const int state = Sel(this, IDC_STATE) == 0 ? 0 : 1;
    m_listPort.SetItemText(row, StateColumn(), SystemText(state ? kTextClosed : kTextOpen));
    const DWORD data = DWORD(m_listPort.GetItemData(row));
    // During a test a changed input is armed again at once with its new state. Outside a test only
    // the row changes, and the start of the next test picks up the difference.
    if (m_bTesting && (data & 0xFFFF) == kInputRow) {
        const int entry = int(data >> 16);
        g_pDlgCfgDevice->m_copies.inModified[entry] = 1;
        theApp.m_sys.SysArmAlarmIn(entry, state);
    }
}

void CDlgAddNetIODev::OnBnClickedBtnTest() {
    if (m_bTesting) {
        m_bTesting = FALSE;
        m_btnTest.SetWindowText(SystemText(kStartTest));
        theApp.m_sys.SysSetNetIOTestFlag(nullptr);
        // Outputs switched during the test stay as they are; only the switch is no longer offered.
        m_btnOutTest.EnableWindow(FALSE);
        return;
    }
    m_bTesting = TRUE;
    m_btnTest.SetWindowText(SystemText(kStopTest));
    m_btnOutTest.EnableWindow(TRUE);
    PeriphCopies& c = g_pDlgCfgDevice->m_copies;
    const CString closed = SystemText(kTextClosed);
    for (int row = 0; row < m_listPort.GetItemCount(); ++row) {
        const DWORD data = DWORD(m_listPort.GetItemData(row));
        if ((data & 0xFFFF) != kInputRow)
            continue;
        const int entry = int(data >> 16);
        const BYTE mode = m_listPort.GetItemText(row, StateColumn()) == closed ? 1 : 0;
        // Only inputs whose shown state differs from the stored Mode are armed again. With a
        // stored 0 and a row showing closed, mode is 1 and the entry is marked and armed; equal
        // values are skipped. The stored Mode is not changed here.
        if (mode != c.sensors[entry].Mode) {
            c.inModified[entry] = 1;
            theApp.m_sys.SysArmAlarmIn(entry, mode);
        }
    }
    theApp.m_sys.SysSetNetIOTestFlag(&CDlgAddNetIODev::AlarmInTestHook);
}

void CDlgAddNetIODev::AlarmInTestHook(LONG, const char* address, LONG input, LONG) {
    // The engine's thread, under its hook lock: only the address and the input go to the page,
    // which looks them up in its copies on its own thread.
    CDlgAddNetIODev* page = g_pDlgAddNetIODev.load();
    if (!page || !page->m_hWnd || !address)
        return;
    // Sixteen bytes hold the longest dotted IPv4 address, 15 characters, plus the terminator.
    // Posting the address as a number means no text buffer has to outlive this callback.
    char text[16]{};
    std::snprintf(text, sizeof text, "%s", address);
    DWORD value = 0;
    ConvertIPAddress(text, &value, 1); // text to number
    ::PostMessage(page->m_hWnd, WM_INPUT_FIRED, WPARAM(value), LPARAM(input));
}

LRESULT CDlgAddNetIODev::OnInputFired(WPARAM address, LPARAM input) {
    if (!m_bTesting || !g_pDlgCfgDevice)
        return 0;
    // The address and input number are matched to an entry here, on the page's own thread, because
    // the copies belong to the dialog. An input that matches no entry is ignored.
    const int entry = FindNetInput(g_pDlgCfgDevice->m_copies, DWORD(address), int(input));
    if (entry < 0)
        return 0;
    int lit = -1;
    for (int row = 0; row < m_listPort.GetItemCount(); ++row) {
        const DWORD data = DWORD(m_listPort.GetItemData(row));
        if ((data & 0xFFFF) != kInputRow)
            continue;
        const bool fired = int(data >> 16) == entry;
        // The firing input turns red and the other input rows go back to grey, so the list shows
        // only the latest one. The serial page differs: its lamps stay red together.
        SetRowIcon(m_listPort, row, IconColumn(), fired ? 1 : 0);
        if (fired)
            lit = row;
    }
    // Here lit is still -1 when the entry exists in the copies but has no row in this mode.
    std::printf("network alarm device page: input %d of entry %d fired, row %d lit\n", int(input), entry,
                lit);
    std::fflush(stdout);
    return 0;
}

void CDlgAddNetIODev::OnBtnOutTest() {
    const int row = m_listPort.GetNextItem(-1, LVNI_SELECTED);
    // The button's enabled state decides whether switching is allowed, not m_bTesting: stopping a
    // test disables the button and starting one enables it again.
    if (!m_btnOutTest.IsWindowEnabled() || row < 0)
        return;
    const DWORD data = DWORD(m_listPort.GetItemData(row));
    if ((data & 0xFFFF) != kOutputRow)
        return;
    const int k = int(data >> 16);
    const RelayDeviceRecord& out = g_pDlgCfgDevice->m_copies.relays[k];
    // States are kept by relay entry, not by row. The third argument is the new state, true when
    // the output was off, so the flip below has to follow this call. The icon then shows red for
    // on and green for off.
    SwitchNetOutputForTest(out, k, m_byOutState[k] == 0);
    m_byOutState[k] = m_byOutState[k] ? 0 : 1;
    SetRowIcon(m_listPort, row, IconColumn(), m_byOutState[k] ? 1 : 2);
}

// Gathers the rows only after the name edit has been taken over, then hands them to ApplyNetRows
// in one go. Ticks count in mode 0 alone, since the other modes have no tick boxes and pass false.
int CDlgAddNetIODev::SaveParam() {
    if (!TakeName(this, m_listPort, IDC_NAME, NameColumn(), m_name))
        return 0;
    std::vector<NetPortRow> rows;
    const CString closed = SystemText(kTextClosed);
    for (int row = 0; row < m_listPort.GetItemCount(); ++row) {
        const DWORD data = DWORD(m_listPort.GetItemData(row));
        rows.push_back({(data & 0xFFFF) == kOutputRow, int(data >> 16),
                        static_cast<LPCSTR>(m_listPort.GetItemText(row, NameColumn())),
                        BYTE(m_listPort.GetItemText(row, StateColumn()) == closed ? 1 : 0),
                        m_nMode == 0 && m_listPort.GetCheck(row) != 0});
    }
    ApplyNetRows(g_pDlgCfgDevice->m_copies, rows, m_nMode);
    return 1;
}

void CDlgAddNetIODev::OnDestroy() {
    // Takes the callback out while the page still has its window, so that no further input reports
    // are requested for a page that is closing.
    if (m_bTesting) {
        theApp.m_sys.SysSetNetIOTestFlag(nullptr);
        m_bTesting = FALSE;
    }
    UnSkinWndScrol(&m_listPort);
    CDialog::OnDestroy();
}

BOOL CDlgAddNetIODev::PreTranslateMessage(MSG* msg) {
    if (FilterDialogInput(msg))
        return TRUE;
    return CDialog::PreTranslateMessage(msg);
}
