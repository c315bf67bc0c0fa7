/*
 * Edits the system settings held in a CfgDeviceRecord: capture format, list-based times, beep,
 * screen saver and a scheduled restart with its account. The page works on its own m_devCfg, while
 * m_app.m_devCfg caches the record last loaded from or accepted by the server. Loading fills both,
 * RefreshPage shows the page's copy, and CollectControls builds a new copy from the cache plus the
 * controls. Saving compares the two and sends only when they differ. The cache changes only after
 * a successful transfer, which is why cancelling can restore from it without asking the server.
 */
#include "farconf/pages/syspage.h"

#include "farconf/kit/msgboxex.h"

#include <ctime>

namespace farconf {

namespace {

enum {
    kTemplate = 1002,
    kCapture = 1013,
    kUrgent = 1015,
    kLogDays = 1018,
    kCycle = 1182,
    kBeep = 1233,
    kScreenSaver = 1234,
    kRestart = 1076,
    kRestartDay = 1667,
    kRestartTime = 1668,
    kOsUser = 1665,
    kOsPassword = 1666,
    kSave = 1186,
    kCancel = 1262,
};

// Compares the raw bytes of the whole record, including fields this page has no control for. Those
// match because CollectControls starts from the cached record.
bool SameRecord(const CfgDeviceRecord& a, const CfgDeviceRecord& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Seconds as the lists show them: below a minute "%d秒", else whole minutes "%d分".
CString SecondsText(int seconds) {
    CString text;
    if (seconds < 60)
        text.Format("%d%s", seconds, static_cast<LPCSTR>(FcString(1231)));
    else
        text.Format("%d%s", seconds / 60, static_cast<LPCSTR>(FcString(1300)));
    return text;
}

} // namespace

BEGIN_MESSAGE_MAP(CDlgCfgSys, CCfgPageDialog)
ON_BN_CLICKED(kSave, OnSave)
ON_BN_CLICKED(kCancel, OnCancelEdits)
ON_CBN_SELCHANGE(kRestart, OnRestartChanged)
END_MESSAGE_MAP()

CDlgCfgSys::CDlgCfgSys(CFarconfApp& app) : CCfgPageDialog(kTemplate), m_app(app) {
    // Gives the page a defined record before the first load from the server.
    std::memset(static_cast<void*>(&m_devCfg), 0, sizeof m_devCfg);
}

void CDlgCfgSys::DoDataExchange(CDataExchange* dx) {
    CCfgPageDialog::DoDataExchange(dx);
    DDX_Control(dx, kSave, m_btnSave);
    DDX_Control(dx, kCancel, m_btnCancel);
}

BOOL CDlgCfgSys::OnInitDialog() {
    CCfgPageDialog::OnInitDialog();
    SetWindowText(FcString(1296));
    LimitEdit(this, kOsUser, 31);
    LimitEdit(this, kOsPassword, 31);
    auto combo = [this](UINT id) { return DlgCombo{this, id}; };
    combo(kCapture).Add("JPEG");
    combo(kCapture).Add("BMP");
    // The seconds go along as item data. RefreshPage selects by that number and CollectControls
    // stores it, so the text is for display only.
    for (int seconds : {15, 30, 45, 60, 90, 120, 180}) {
        CString text;
        if (seconds < 60)
            text.Format("%d%s", seconds, static_cast<LPCSTR>(FcString(1231)));
        else
            text.Format("%f%s", seconds / 60.0, static_cast<LPCSTR>(FcString(1300)));
        combo(kUrgent).Add(text, seconds);
    }
    for (int days : {7, 15, 30, 60, 90, 120}) {
        CString text;
        text.Format("%d%s", days, static_cast<LPCSTR>(FcString(1301)));
        combo(kLogDays).Add(text, days);
    }
    for (int seconds : {3, 5, 10, 15, 30, 60})
        combo(kCycle).Add(SecondsText(seconds), seconds);
    // These two lists are stored as row numbers, so the order of the two texts fixes the meaning
    // of the byte. For kRestart, row 0 is the entry that opens the restart fields.
    for (UINT id : {kBeep, kRestart}) {
        combo(id).Add(FcString(1298));
        combo(id).Add(FcString(1299));
    }
    const struct {
        UINT text;
        int minutes;
    } savers[] = {{1299, 0}, {1302, 1}, {1303, 5}, {1304, 10}, {1305, 30}, {1306, 60}};
    for (const auto& s : savers)
        combo(kScreenSaver).Add(FcString(s.text), s.minutes);
    // Seven consecutive texts become rows 0 to 6, and RebootDay holds the row.
    for (UINT day = 1116; day <= 1122; ++day)
        combo(kRestartDay).Add(FcString(day));
    // The picker shows a time only but still carries a full date; CollectControls ignores that
    // date. The current time stands there until RefreshPage sets the stored one.
    SendDlgItemMessage(kRestartTime, DTM_SETFORMAT, 0, reinterpret_cast<LPARAM>(" HH : mm : ss"));
    SYSTEMTIME now{};
    GetLocalTime(&now);
    SendDlgItemMessage(kRestartTime, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&now));
    SetUpTitle(1050, 1001, 1297);
    return TRUE;
}

void CDlgCfgSys::SelectByData(UINT id, DWORD value) {
    DlgCombo{this, id}.SelectData(value);
}

void CDlgCfgSys::EnableRestart(bool enable) {
    EnableIds({kOsUser, kOsPassword, kRestartDay, kRestartTime}, enable);
}

// Two kinds of list are filled here: the first four fields are row numbers, the next four are
// matched against the item data. CollectControls must treat each list the same way, or a value
// would change between loading and saving.
bool CDlgCfgSys::RefreshPage() {
    auto combo = [this](UINT id) { return DlgCombo{this, id}; };
    combo(kCapture).Select(m_devCfg.CappicMode);
    combo(kBeep).Select(m_devCfg.Beep);
    combo(kRestart).Select(m_devCfg.Enable);
    combo(kRestartDay).Select(m_devCfg.RebootDay);
    SelectByData(kUrgent, m_devCfg.urgentRecTime);
    SelectByData(kLogDays, m_devCfg.LogSaveDays);
    SelectByData(kCycle, m_devCfg.ChannelChange);
    SelectByData(kScreenSaver, m_devCfg.LockScreen);
    SetDlgItemText(kOsUser, FieldText(m_devCfg.OSuser));
    SetDlgItemText(kOsPassword, FieldText(m_devCfg.OSpassword));
    // RebootTime is a calendar time in seconds. Only its local hour, minute and second are shown,
    // set into today's date because the picker needs a complete SYSTEMTIME.
    const time_t stored = static_cast<time_t>(m_devCfg.RebootTime);
    std::tm local{};
    if (localtime_r(&stored, &local)) {
        SYSTEMTIME st{};
        GetLocalTime(&st);
        st.wHour = static_cast<WORD>(local.tm_hour);
        st.wMinute = static_cast<WORD>(local.tm_min);
        st.wSecond = static_cast<WORD>(local.tm_sec);
        SendDlgItemMessage(kRestartTime, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st));
    }
    // An Enable of 0 means the restart is on, matching row 0 of the list.
    EnableRestart(m_devCfg.Enable == 0);
    return true;
}

void CDlgCfgSys::CollectControls() {
    auto combo = [this](UINT id) { return DlgCombo{this, id}; };
    // Starting from the cached record keeps the fields without a control, and the fields whose
    // list has no selection, at the server's values.
    m_devCfg = m_app.m_devCfg;
    // Stores the row number itself; without a selection (-1) the field keeps its value.
    auto index = [&](UINT id, BYTE& field) {
        const int sel = combo(id).Selection();
        if (sel >= 0)
            field = static_cast<BYTE>(sel);
    };
    // Stores the number behind the row, converted to the field's own type: row 2 of the log days
    // stores 30, not 2.
    auto data = [&](UINT id, auto& field) {
        const int sel = combo(id).Selection();
        if (sel >= 0)
            field = static_cast<std::remove_reference_t<decltype(field)>>(combo(id).Data(sel));
    };
    index(kCapture, m_devCfg.CappicMode);
    index(kBeep, m_devCfg.Beep);
    index(kRestart, m_devCfg.Enable);
    index(kRestartDay, m_devCfg.RebootDay);
    data(kUrgent, m_devCfg.urgentRecTime);
    data(kLogDays, m_devCfg.LogSaveDays);
    data(kCycle, m_devCfg.ChannelChange);
    data(kScreenSaver, m_devCfg.LockScreen);
    CString user, password;
    GetDlgItemText(kOsUser, user);
    GetDlgItemText(kOsPassword, password);
    SetFieldText(m_devCfg.OSuser, user);
    SetFieldText(m_devCfg.OSpassword, password);
    SYSTEMTIME picked{};
    // When the picker reports no valid time, the cached RebootTime stays.
    if (SendDlgItemMessage(kRestartTime, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&picked)) ==
        GDT_VALID) {
        SYSTEMTIME today{};
        GetLocalTime(&today);
        std::tm local{};
        // struct tm counts years from 1900 and months from 0, so January, wMonth 1, becomes 0.
        local.tm_year = today.wYear - 1900;
        local.tm_mon = today.wMonth - 1;
        local.tm_mday = today.wDay;
        local.tm_hour = picked.wHour;
        local.tm_min = picked.wMinute;
        local.tm_sec = picked.wSecond;
        // Lets mktime work out whether daylight saving applies, so the picked hour is taken as
        // local clock time.
        local.tm_isdst = -1;
        m_devCfg.RebootTime = static_cast<DWORD>(std::mktime(&local));
    }
}

// Sends m_devCfg as it stands, so CollectControls must have run first. On a plain failure the
// controls keep the user's entries for another try. When the save was declined, the record is
// loaded again and shown in their place. Both cases return false.
bool CDlgCfgSys::SaveToServer() {
    // A refused or failed send is reported: the server kept its values.
    if (m_app.SetDeviceCfg(&m_devCfg) != CFG_OK) {
        if (!m_app.SaveDeclined())
            FcMessageBox(1905);
        else if (LoadFromServer()) // the station's values instead
            RefreshPage();
        return false;
    }
    m_app.m_devCfg = m_devCfg;
    return true;
}

// Fills the page's record and the cache but not the controls; RefreshPage has to follow to show
// them.
bool CDlgCfgSys::LoadFromServer() {
    if (m_app.GetDeviceCfg(&m_devCfg) != CFG_OK) {
        FcMessageBox(1010);
        return false;
    }
    m_app.m_devCfg = m_devCfg;
    return true;
}

// Returns 1 when there are changes and the user wants them saved, otherwise 0. The collected
// values stay in m_devCfg, which is what SaveToServer sends.
int CDlgCfgSys::AskSaveChanges() {
    CollectControls();
    if (SameRecord(m_devCfg, m_app.m_devCfg))
        return 0;
    return FcMessageBox(1158, MBEX_SKINNED | MB_OKCANCEL) == IDOK ? 1 : 0;
}

bool CDlgCfgSys::ValidateInput() {
    // The account matters only for a scheduled restart, so with any row but 0 its fields are not
    // checked.
    if (DlgCombo{this, kRestart}.Selection() != 0)
        return true;
    CString user, password;
    GetDlgItemText(kOsUser, user);
    GetDlgItemText(kOsPassword, password);
    if (user.IsEmpty()) {
        FcMessageBox(1309);
        GetDlgItem(kOsUser)->SetFocus();
        return false;
    }
    // The checks work on copies; CollectControls reads the controls again for the values to store.
    std::string u(user), p(password);
    if (!CheckTextChars(u)) {
        FcMessageBox(1307);
        GetDlgItem(kOsUser)->SetFocus();
        return false;
    }
    if (!CheckTextChars(p)) {
        FcMessageBox(1308);
        GetDlgItem(kOsPassword)->SetFocus();
        return false;
    }
    return true;
}

void CDlgCfgSys::EnableCtrls(bool enable) {
    EnableIds({kCapture, kUrgent, kLogDays, kCycle, kBeep, kScreenSaver, kRestart, kRestartDay, kOsUser,
               kOsPassword, kRestartTime},
              enable);
}

// The order matters: the comparison needs the collected values, and an unchanged record causes no
// request.
void CDlgCfgSys::OnSave() {
    if (!ValidateInput())
        return;
    CollectControls();
    if (!SameRecord(m_devCfg, m_app.m_devCfg))
        SaveToServer();
}

// Goes back to the cached record, the last state the server is known to have held, without a
// request.
void CDlgCfgSys::OnCancelEdits() {
    m_devCfg = m_app.m_devCfg;
    RefreshPage();
}

void CDlgCfgSys::OnRestartChanged() {
    EnableRestart(DlgCombo{this, kRestart}.Selection() == 0);
}

} // namespace farconf
