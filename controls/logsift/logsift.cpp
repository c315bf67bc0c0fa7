/*
 * Implements a control that logs in to a device, searches its log, and shows or saves what it
 * finds. Requests come in through Call by dispatch id. A search gets a markup text from the
 * CVidmesh23 object, FillLogList turns it into rows of m_list, and ShowList copies them to the
 * list window. The export reads m_list and not the window, so it needs no host window.
 * AttachWindow has to come before a search, because it loads the texts and sets the column titles
 * that rows and export depend on. Destroy takes down the windows first, then the session.
 */
#include "controls/logsift/logsift.h"

#include "controls/shared/ui/module_dialogs.h"
#include "controls/shared/ui/skin.h"
#include "controls/shared/ui/stripe_list.h"
#include "controls/shared/vidmesh.h"

#include "platform/odbc/odbc.h"
#include "platform/win32/win32.h"
#include "ui/skinscroll.h"

#include <algorithm>
#include <map>

extern "C" const gui::ResourceTable* LogsiftResources();

namespace ctl {

namespace {

constexpr UINT kScrollSkin = 207; // the log list's scroll-bar sheet

// The ids count on from 1, so kSearchRemoteLogInfo is 13. One inserted in the middle would
// renumber all that follow, for any caller that holds the numbers.
enum Disp {
    kUrl = 1,
    kLanguage,
    kLogin,
    kLogout,
    kGetServerInfo,
    kGetServerName,
    kGetChannelName,
    kStopTalk,
    kStartTalk,
    kSetServerIP,
    kGetError,
    kSaveLogFile,
    kSearchRemoteLogInfo,
};
constexpr VT I = VT::Int, T = VT::Text, B = VT::Bool, E = VT::Empty;

// Minor type -> language text, by major type.
const std::map<int, int>& MinorTexts(int major) {
    static const std::map<int, int> kAlarm = {{1, 53}, {2, 54}, {3, 55},  {4, 56},
                                              {5, 57}, {6, 58}, {7, 140}, {8, 141}};
    static const std::map<int, int> kException = {{1, 59}, {2, 60}, {3, 61}, {4, 62},   {5, 63},  {6, 64},
                                                  {7, 65}, {8, 66}, {9, 67}, {10, 127}, {11, 142}};
    static const std::map<int, int> kOperation = [] {
        std::map<int, int> m = {
            {1, 68},   {2, 69},   {3, 70},   {4, 134},  {5, 71},   {6, 72},   {7, 73},   {8, 74},   {9, 75},
            {10, 76},  {11, 77},  {12, 78},  {13, 79},  {14, 80},  {15, 81},  {16, 135}, {17, 103}, {18, 108},
            {19, 109}, {20, 82},  {21, 101}, {22, 102}, {23, 128}, {24, 105}, {25, 106}, {26, 107}, {27, 83},
            {28, 84},  {29, 85},  {30, 86},  {31, 87},  {32, 88},  {45, 116}, {46, 111}, {47, 112}, {48, 113},
            {49, 114}, {50, 115}, {51, 136}, {52, 129}, {53, 117}, {54, 118}, {55, 119}};
        // Two runs of consecutive texts fill the gaps in the list above: 33 to 44 become 89 to
        // 100, and 56 to 66 become 143 to 153. Type 40, for example, gives 96.
        for (int i = 33; i <= 44; ++i)
            m[i] = 89 + (i - 33);
        for (int i = 56; i <= 66; ++i)
            m[i] = 143 + (i - 56);
        return m;
    }();
    static const std::map<int, int> kInformation = {{1, 120}, {2, 121}, {3, 122}, {4, 123},
                                                    {5, 124}, {6, 154}, {7, 155}, {8, 156}};
    static const std::map<int, int> kNone;
    switch (major) {
    case 1:
        return kAlarm;
    case 2:
        return kException;
    case 3:
        return kOperation;
    case 4:
        return kInformation;
    // An unknown major type gets an empty map, so that the caller's lookup simply fails. Like the
    // others it is static, which keeps the returned reference valid.
    default:
        return kNone;
    }
}

// Writes the whole text into a new file beside `path`, then renames it over `path`.
bool WriteReplacing(const std::string& path, const std::string& data) {
    const std::string temporary = path + ".part";
    const HANDLE f = CreateFile(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    // A short write counts as a failure too, so a full disk cannot leave a cut-off file under the
    // final name.
    const bool ok = WriteFile(f, data.data(), static_cast<DWORD>(data.size()), &written, nullptr) &&
                    written == data.size();
    // The file was opened without sharing, so it must be closed before it can be renamed or
    // deleted.
    CloseHandle(f);
    if (!ok || !MoveFileEx(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        DeleteFile(temporary.c_str());
        return false;
    }
    return true;
}

// The workbook through the ODBC Excel driver: the table "LogShow" with the titled columns but column 8
// (blanks removed from the names), then one row per list row of the columns up to count - 3.
bool ExportExcel(const LogList& list, const std::vector<bool>& skip, const std::string& path) {
    const std::size_t columns = list.titles.size();
    std::string definitions, names;
    for (std::size_t c = 0; c < columns; ++c) {
        // Names and values must cover the same columns, or the INSERT would not match. With
        // AttachWindow's ten titles, 0 and 9 are empty and 8 is dropped here, which leaves 1 to 7;
        // the value loop below stops at 7 and skips 0.
        if (skip[c] || c == 8)
            continue;
        std::string name;
        for (char ch : list.titles[c].substr(0, 499))
            if (ch != ' ')
                name += ch;
        const char* comma = definitions.empty() ? "" : ", ";
        definitions += comma + (" " + name + " TEXT");
        names += comma + (" " + name + " ");
    }
    std::vector<std::string> statements{"CREATE TABLE LogShow ( " + definitions + " ) "};
    for (const auto& row : list.rows) {
        std::string values;
        for (std::size_t c = 0; c + 2 < columns; ++c) {
            if (skip[c])
                continue;
            // A row shorter than the titles gives empty texts, which keeps the number of values
            // constant; longer texts are cut at 4000 characters.
            const std::string text = c < row.size() ? row[c].substr(0, 4000) : std::string();
            values += (values.empty() ? " " : ",  ") + odbc::Literal(text) + " ";
        }
        statements.push_back("INSERT INTO LogShow(" + names + ") VALUES(" + values + ")");
    }
    return odbc::WriteWorkbook(odbc::FirstDriverContaining("Excel"), path, statements, "Logsift export");
}

} // namespace

bool CLogExporter::Export(const LogList& list, const std::string& path) const {
    // An empty list counts as success, and no file is created or changed.
    if (list.rows.empty())
        return true;
    const std::size_t columns = list.titles.size();
    std::vector<bool> skip(columns);
    // An empty title marks a column that is left out of both formats.
    for (std::size_t c = 0; c < columns; ++c)
        skip[c] = list.titles[c].empty();
    auto cell = [&](const std::vector<std::string>& row, std::size_t c) {
        const std::string text = c < row.size() ? row[c] : std::string();
        return text.substr(0, 4000);
    };
    // Takes what follows the last dot of the whole path, folders included: for "C:\a.b\log" that
    // is "b\log", which matches no workbook type and so gives a text file.
    const std::size_t dot = path.rfind('.');
    const std::string extension = dot == std::string::npos ? std::string() : path.substr(dot + 1);
    if (extension == "xlsx" || extension == "xls")
        return ExportExcel(list, skip, path);
    std::string data;
    {
        std::vector<std::string> names(columns);
        std::size_t width = 0;
        for (std::size_t c = 0; c < columns; ++c) {
            // Column 8 keeps an empty name here, so its line in the text file carries no title.
            if (c != 8)
                names[c] = list.titles[c].substr(0, 511);
            // Only the columns before the last two count for the width to which the names are
            // padded.
            if (c + 2 < columns)
                width = std::max(width, names[c].size());
        }
        for (const auto& row : list.rows) {
            for (std::size_t c = 0; c + 1 < columns; ++c) {
                if (skip[c])
                    continue;
                std::string line = names[c];
                line.resize(std::max(width, line.size()), ' ');
                // Each column becomes one line: with width 8, the title "User" gives "User", four
                // blanks, a colon and the value. The last column but one gets no value; with
                // AttachWindow's titles that is column 8, so a line of blanks ends each record.
                if (c != columns - 2)
                    line += ":" + cell(row, c);
                data += line + "\r\n";
            }
        }
    }
    return WriteReplacing(path, data);
}

const ControlTable& LogsiftTable() {
    // Call reads its arguments by position without counting them, so the types listed here must
    // match the indexes used there: Login has four for a[0] to a[3], SearchRemoteLogInfo six for
    // a[0] to a[5].
    static const ControlTable table{
        "Logsift",
        "{8658A9E4-3812-49D2-9654-278645E2ABA5}",
        "LOGSIFT.LogsiftCtrl.1",
        "{05E0B6DA-C493-4FCB-ADC7-E376D4DD224A}",
        "{CB05BF85-D92D-4B2E-93A6-5B279B937FD3}",
        "LOGSIFT.LogsiftPropPage.1",
        {
            {kUrl, "strURL", true, T, {}},
            {kLanguage, "lLanguageType", true, I, {}},
            {kLogin, "Login", false, I, {T, I, T, T}, true},
            {kLogout, "Logout", false, B, {}},
            {kGetServerInfo, "GetServerInfo", false, T, {}},
            {kGetServerName, "GetServerName", false, T, {}},
            {kGetChannelName, "GetChannelName", false, T, {I}},
            {kStopTalk, "StopTalk", false, B, {}},
            {kStartTalk, "StartTalk", false, B, {I}},
            {kSetServerIP, "SetServerIP", false, T, {T}},
            {kGetError, "GetError", false, I, {}},
            {kSaveLogFile, "SaveLogFile", false, B, {}, true},
            {kSearchRemoteLogInfo, "SearchRemoteLogInfo", false, I, {I, I, I, T, T, B}},
            {kDispAboutBox, "AboutBox", false, E, {}},
        },
        {},
    };
    return table;
}

CLogsiftCtrl::CLogsiftCtrl(HostSite site)
    : Control(LogsiftTable(), std::move(site)), m_session(SessionRules{{76, 90, 253}, false, false}) {
    m_vm = MakeVidmesh();
    // These are the four texts that MinorText expands: 61 and 62 with a disk number, 87 and 88
    // with a port name. Another text with a placeholder has to be added in both places.
    m_lang.ExpectFormat(61, "%d");
    m_lang.ExpectFormat(62, "%d");
    m_lang.ExpectFormat(87, "%s");
    m_lang.ExpectFormat(88, "%s");
}

CLogsiftCtrl::~CLogsiftCtrl() {
    // Destroy may already have run by then: a second run finds no window, and stops at the login
    // check once the session is cleared.
    Destroy();
}

// The dialog: the log list filling the control's window on the panel's background.
class CDlgLogSearch : public CWnd {
public:
    CStripeListCtrl list;
    int width = 0;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_ERASEBKGND) {
            CRect r;
            GetClientRect(&r);
            ::FillRect(reinterpret_cast<HDC>(wParam), &r, m_background);
            return TRUE;
        }
        // The first size message arrives while the window is being created, before there is a list
        // to resize.
        if (message == WM_SIZE && list.m_hWnd) {
            width = LOWORD(lParam);
            // The list's skinned scroll frame stands in its place; the list fills it.
            SkinScrollPlaceOf(list).SetWindowPos(nullptr, 0, 0, LOWORD(lParam), HIWORD(lParam),
                                                 SWP_NOZORDER | SWP_NOMOVE);
            // The last column takes the remaining width: 195 in a window 1000 wide, and never less
            // than 10.
            list.SetColumnWidth(9, std::max(10, width - 805));
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }

private:
    HBRUSH m_background = ::CreateSolidBrush(0x201C17);
};

void CLogsiftCtrl::AttachWindow() {
    // A failed load is only reported; the titles and the window are still set up.
    if (!m_lang.Load(Site().moduleFolder, m_language)) {
        if (m_language == 0)
            Message("\xBE\xAF\xB8\xE6", "\xBC\xD3\xD4\xD8\xD3\xEF\xD1\xD4\xBF\xE2\xCA\xA7\xB0\xDC!");
        else
            Message("Warning", "Load language library failed!");
    }
    // Makes ten titles: texts 41 to 48 in columns 1 to 8, with an empty one at each end that tells
    // the export to leave that column out. They are set before the window check, so an export
    // without a window has them as well.
    m_list.titles = {""};
    for (int id = 41; id <= 48; ++id)
        m_list.titles.push_back(m_lang.Text(id));
    m_list.titles.push_back("");
    HWND parent = static_cast<HWND>(Site().parentWindow);
    if (!parent || m_window)
        return;
    // The window stays in a local pointer until it is complete. Each early return drops it, so a
    // non-null m_window always has its list.
    auto window = std::make_unique<CDlgLogSearch>();
    CRect area;
    ::GetClientRect(parent, &area);
    if (!window->CreateEx(0, nullptr, "Logsift", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, area,
                          CWnd::FromHandle(parent), 204))
        return;
    const HWND list = ::CreateWindowEx(
        0, WC_LISTVIEW, "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | LVS_REPORT, 0, 0, area.Width(),
        area.Height(), window->m_hWnd, reinterpret_cast<HMENU>(201), nullptr, nullptr);
    if (!list || !window->list.SubclassWindow(list))
        return;
    static const CModulePictures pictures(LogsiftResources());
    window->list.m_header.SetPictures(pictures.Module(), 209, 201, 202);
    // One width for each of the ten titles. Column 8 gets zero and stays out of sight though
    // ShowList fills it; the 10 of column 9 is replaced just below by the remaining width.
    static const int kWidths[] = {35, 150, 100, 200, 80, 120, 100, 120, 0, 10};
    for (int c = 0; c < 10; ++c)
        window->list.InsertColumn(c, m_list.titles[static_cast<std::size_t>(c)].c_str(), LVCFMT_CENTER,
                                  kWidths[c]);
    window->list.SetColumnWidth(9, std::max(10, area.Width() - 805));
    window->list.SetExtendedStyle(window->list.GetExtendedStyle() | 0x23);
    SkinWndScrol(&window->list, ScrollSkinBitmap(kScrollSkin, pictures.Module()));
    m_window = std::move(window);
}

void* CLogsiftCtrl::ListWindow() const {
    return m_window ? m_window->list.m_hWnd : nullptr;
}

void CLogsiftCtrl::Resize(int width, int height) {
    // Only the outer window is sized here; its WM_SIZE handler then fits the list and the last
    // column.
    if (m_window)
        m_window->SetWindowPos(nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOMOVE);
}

// The rows of the last search into the list window.
void CLogsiftCtrl::ShowList() {
    if (!m_window)
        return;
    CStripeListCtrl& list = m_window->list;
    // The window is rebuilt from m_list each time, so rows of an earlier search do not remain.
    list.DeleteAllItems();
    for (std::size_t r = 0; r < m_list.rows.size(); ++r) {
        const auto& row = m_list.rows[r];
        const int item = list.InsertItem(static_cast<int>(r), row.empty() ? "" : row[0].c_str());
        // InsertItem has already set column 0. The limit of 10 is the number of columns
        // AttachWindow inserts.
        for (std::size_t c = 1; c < row.size() && c < 10; ++c)
            list.SetItemText(item, static_cast<int>(c), row[c].c_str());
    }
}

void CLogsiftCtrl::Destroy() {
    if (m_window) {
        if (m_window->list.m_hWnd)
            m_window->list.DestroyWindow();
        if (m_window->m_hWnd)
            m_window->DestroyWindow();
        m_window.reset();
    }
    if (!m_session.LoggedIn())
        return;
    // Talk is stopped while the login still exists. If stopping fails, m_talk stays true, but the
    // logout goes ahead.
    if (m_talk && m_vm->StopTalk())
        m_talk = false;
    m_vm->Cleanup();
    m_vm->Logout();
    m_session.Clear();
}

Variant CLogsiftCtrl::Get(int dispid) {
    return dispid == kUrl ? Variant::Text(m_url) : Variant::Int(m_language);
}

void CLogsiftCtrl::Put(int dispid, const Variant& value) {
    // A new language number does not change the texts already loaded; AttachWindow reads it when
    // it loads them. The about box and the property pages use it the next time they open.
    if (dispid == kUrl)
        m_url = value.s;
    else
        m_language = value.i;
}

// Finds the text for a major and minor type and fills in its placeholder. Major "2" with minor 3
// leads to text 61, which takes the disk number; major "3" with minor 31 leads to text 87, where
// channel 1 becomes "232" and 2 becomes "485". An unknown pair gives an empty text.
std::string CLogsiftCtrl::MinorText(const std::string& major, int minor, int disk, int channel) const {
    const auto& table = MinorTexts(ToInt(major));
    const auto t = table.find(minor);
    if (t == table.end())
        return {};
    const std::string text = m_lang.Text(t->second);
    if (t->second == 61 || t->second == 62)
        return ExpandFormat(text, {std::to_string(disk)});
    if (t->second == 87 || t->second == 88)
        return ExpandFormat(text, {channel == 1 ? "232" : channel == 2 ? "485" : ""});
    return text;
}

void CLogsiftCtrl::FillLogList(const std::string& text) {
    m_doc.Load(text.c_str());
    // A text without a SearchLog element adds no rows. Rows are only ever appended here, so the
    // caller clears the list first when it wants a fresh one.
    if (!m_doc.FindElement("SearchLog") || !m_doc.EnterElement())
        return;
    // Every child is looked up in order; a missing one reads as the empty text.
    auto read = [&](const char* name) {
        return m_doc.FindElement(name) ? m_doc.ElementText() : std::string();
    };
    while (m_doc.FindElement("LogInfo")) {
        if (!m_doc.EnterElement())
            break;
        // At least ten cells, so the fixed indexes below are valid even when the titles have not
        // been set.
        std::vector<std::string> row(m_list.titles.size() > 10 ? m_list.titles.size() : 10);
        row[0] = read("Index");
        row[1] = read("LogTime");
        // Neither of these two values goes into the row.
        read("AlarmInPort");
        read("AlarmOutPort");
        const int disk = ToInt(read("HardDiskNumber"));
        const int channel = ToInt(read("ChannelNumber"));
        const std::string major = read("MajorType");
        // Stays -1 for a major type outside 1 to 4, so the check for 31 and 32 below cannot match
        // by accident.
        int minor = -1;
        if (major == "1" || major == "2" || major == "3" || major == "4") {
            // The names of the major types are texts 49 to 52: major "1" gives 49 and "4" gives
            // 52.
            row[2] = m_lang.Text(48 + ToInt(major));
            minor = ToInt(read("MinorType"));
            row[3] = MinorText(major, minor, disk, channel);
        }
        // For operations 31 and 32 the channel number names a serial port, which MinorText has
        // already put in the text, so the cell stays blank. Otherwise numbers up to 32 are shown
        // as they are and higher ones restart with a D: 33 becomes "D1".
        if (channel == 0 || (major == "3" && (minor == 31 || minor == 32)))
            row[4].clear();
        else if (channel == -1)
            row[4] = m_lang.Text(125);
        else if (channel <= 32)
            row[4] = std::to_string(channel);
        else
            row[4] = "D" + std::to_string(channel - 32);
        row[5] = read("NetUser");
        row[6] = read("NetUserIP");
        row[7] = read("LocalUser");
        row[8] = read("LogInfomation");
        m_list.rows.push_back(std::move(row));
        // Back to the level of the LogInfo elements; without this the next FindElement would
        // search inside the present record.
        m_doc.LeaveElement();
    }
    // Login is handed the same document, so the cursor is not left in the middle of it.
    m_doc.ResetCursor();
}

bool CLogsiftCtrl::SaveLogFile() {
    // Nothing to save, a cancelled file dialog and a refused name all return true; false is kept
    // for a path that is not allowed, an old file that cannot be removed and a failed export.
    if (m_list.rows.empty())
        return true;
    const std::string path = Site().askFileName ? Site().askFileName(m_lang.Text(130)) : std::string();
    if (path.empty())
        return true;
    if (path.find(';') != std::string::npos) {
        Message(m_lang.Text(1), m_lang.Text(139));
        return true;
    }
    if (!PathAllowed(path))
        return false;
    const std::size_t cut = path.rfind('\\');
    if (cut != std::string::npos && cut > 0)
        CreateFolderTree(path.substr(0, cut));
    // An old file is removed first, so the export starts without one. If it cannot be deleted,
    // because it is in use for example, nothing is exported.
    if (GetFileAttributes(path.c_str()) != INVALID_FILE_ATTRIBUTES && !DeleteFile(path.c_str()))
        return false;
    return m_exporter.Export(m_list, path);
}

Variant CLogsiftCtrl::Call(int dispid, const std::vector<Variant>& a) {
    const bool in = m_session.LoggedIn();
    switch (dispid) {
    case kLogin: {
        const int id = m_session.Login(*m_vm, m_doc, a[0].s, a[1].i, a[2].s, a[3].s);
        // A failed login returns a negative id and leaves the earlier m_dialogUser in place; the
        // talk calls below test that field, not the session.
        if (id >= 0)
            m_dialogUser = id;
        return Variant::Int(id);
    }
    case kLogout:
        if (!in)
            return Variant::Bool(true);
        if (m_talk && m_vm->StopTalk())
            m_talk = false;
        return Variant::Bool(m_session.Logout(*m_vm));
    case kGetServerInfo:
        return Variant::Text(in ? m_vm->GetDeviceInfo() : "");
    case kGetServerName:
        return Variant::Text(in ? m_vm->GetServerName() : "");
    case kGetChannelName:
        return Variant::Text(m_session.ChannelName(a[0].i));
    case kStopTalk:
        if (m_dialogUser < 0)
            return Variant::Bool(false);
        if (m_talk && m_vm->StopTalk())
            m_talk = false;
        // Succeeds when no talk is running, also if there was none to stop; a failed StopTalk
        // keeps m_talk true and so returns false.
        return Variant::Bool(!m_talk);
    case kStartTalk:
        if (m_dialogUser < 0)
            return Variant::Bool(false);
        // A talk already running is kept: a second call with another channel does not switch to
        // it, yet returns true.
        if (!m_talk)
            m_talk = m_vm->StartTalk(a[0].i);
        return Variant::Bool(m_talk);
    case kSetServerIP:
        return Variant::Text(m_vm->SetServerIP(a[0].s));
    case kGetError:
        return Variant::Int(m_vm->GetLastError());
    case kSaveLogFile:
        return Variant::Bool(SaveLogFile());
    case kSearchRemoteLogInfo: {
        // Checked before the rows are cleared, so a call without a login keeps the result of the
        // last search.
        if (!in)
            return Variant::Int(-1);
        m_list.rows.clear();
        const std::string text = m_vm->FindLogs(a[0].i, a[1].i, a[2].i, a[3].s, a[4].s, a[5].i != 0);
        if (text.empty())
            return Variant::Int(-1);
        FillLogList(text);
        ShowList();
        return Variant::Int(0);
    }
    default:
        return {};
    }
}

void CLogsiftCtrl::AboutBox() {
    RunAboutBox(Table(), Site().parentWindow, m_language == 0);
}

// The control's property page: the empty page every control carries.
class CLogsiftPropPage : public CControlPropPage {
    DECLARE_DYNAMIC(CLogsiftPropPage)
public:
    using CControlPropPage::CControlPropPage;
};
IMPLEMENT_DYNAMIC(CLogsiftPropPage, CControlPropPage)

void CLogsiftCtrl::ShowPropertyPages() {
    RunPropertyPages<CLogsiftPropPage>(Table(), Site().parentWindow, m_language == 0);
}

} // namespace ctl

TAVO_CONTROL_EXPORT const ctl::ControlTable* TavoControlTable() {
    return &ctl::LogsiftTable();
}

TAVO_CONTROL_EXPORT ctl::Control* TavoCreateControl(const ctl::HostSite* site) {
    // A null site is replaced by a default one, so the control can be made without a host. The
    // object comes from new and no pointer to it is kept here, so the caller has to hold on to it.
    return new ctl::CLogsiftCtrl(site ? *site : ctl::HostSite{});
}
