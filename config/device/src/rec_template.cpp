/*
 * Edits the recording templates, each with a name, a weekly grid and pre- and post-record times.
 * The caller fills m_templates with a copy and sets m_nInitTemplate before running the dialog, and
 * takes the array back after OK; nothing is stored by the dialog itself. One template is on screen
 * at a time, and StoreShown has to move it into the array before another is shown or the dialog
 * closes.
 */
#include "config/device/rec_template.h"

#include "config/device/device_rules.h"
#include "config/device/rec_sched.h"
#include "config/system/dialog_kit.h"
#include "config/system/session.h"
#include "page_kit.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr COLORREF kBack = RGB(0xC0, 0xC0, 0xC0);
// Lets the grid's static callback reach the open dialog; set in OnInitDialog and cleared in
// OnDestroy.
CDlgRecTemplate* g_pDlgRecTemplate = nullptr;

// The stored name, read no further than its field even when no terminator is present.
std::string NameOf(const RecSchedTemplateInfo& t) {
    return std::string(t.TemplateName, strnlen(t.TemplateName, sizeof t.TemplateName));
}

// The name as the operator sees it: a default name in the interface's language.
std::string ShownNameOf(const RecSchedTemplateInfo& t) {
    return ShownDefaultName(NameOf(t).c_str()).Std();
}

// The refusal of a template name (trimmed), or 0: empty, a character of / \ : * " ? < > | ' %, or the
// name of another template.
UINT CheckTemplateName(const std::string& name, const RecSchedTemplateInfo (&all)[MAX_SCHED_TEMPLATES],
                       int self) {
    if (name.empty())
        return 1702;
    if (name.find_first_of("/\\:*\"?<>|'%") != std::string::npos)
        return 1701;
    // The template's own entry is skipped, so keeping its name is allowed. The comparison is
    // exact: names that differ only in case count as different.
    for (int i = 0; i < MAX_SCHED_TEMPLATES; ++i)
        if (i != self && NameOf(all[i]) == name)
            return 1703;
    return 0;
}

// Removes spaces at both ends and keeps those inside. In "  a b " the first other character is at
// 2 and the last at 4, so three characters, "a b", remain. Text of spaces alone becomes empty,
// which CheckTemplateName refuses.
std::string Trimmed(const CString& text) {
    std::string s(text);
    const auto first = s.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

} // namespace

BEGIN_MESSAGE_MAP(CDlgRecTemplate, CDlgUI)
ON_CBN_SELCHANGE(CDlgRecTemplate::IDC_TEMPLATE, OnTemplateChanged)
ON_BN_CLICKED(CDlgRecTemplate::IDC_PAINT_SCHEDULED, OnPaintScheduled)
ON_BN_CLICKED(CDlgRecTemplate::IDC_PAINT_MOTION, OnPaintMotion)
ON_BN_CLICKED(CDlgRecTemplate::IDC_DELETE, OnDeleteSegment)
ON_BN_CLICKED(CDlgRecTemplate::IDC_DELETE_ALL, OnDeleteAll)
ON_BN_CLICKED(CDlgRecTemplate::IDC_COPY_DAY, OnCopyDay)
ON_WM_DESTROY()
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

BOOL CDlgRecTemplate::OnInitDialog() {
    CDlgUI::OnInitDialog();
    g_pDlgRecTemplate = this;
    m_brush.CreateSolidBrush(kBack);
    for (auto [button, id] : {std::pair{&m_btnOk, int(IDOK)},
                              {&m_btnCancel, int(IDCANCEL)},
                              {&m_btnScheduled, int(IDC_PAINT_SCHEDULED)},
                              {&m_btnMotion, int(IDC_PAINT_MOTION)},
                              {&m_btnDelete, int(IDC_DELETE)},
                              {&m_btnDeleteAll, int(IDC_DELETE_ALL)},
                              {&m_btnCopy, int(IDC_COPY_DAY)}}) {
        button->SubclassDlgItem(id, this);
        SkinDialogButton(*button);
    }
    m_grid.SubclassDlgItem(IDC_GRID, this);
    m_grid.SetPaintMode(0);
    m_grid.SetPaintType(1);
    m_grid.SetNotifyCallback(&CDlgRecTemplate::OnGridNotify);
    SendDlgItemMessage(IDC_NAME, EM_LIMITTEXT, 31, 0);
    m_editPre.SubclassDlgItem(IDC_PRE_RECORD, this);
    m_editPost.SubclassDlgItem(IDC_POST_RECORD, this);
    m_editPre.SetLimitText(2);
    m_editPost.SetLimitText(3);
    SetUpTimeSpin(m_spinPre, this, IDC_PRE_SPIN, &m_editPre, 30);
    SetUpTimeSpin(m_spinPost, this, IDC_POST_SPIN, &m_editPost, 999);
    m_editPre.SetTipText(SystemText(1913));
    m_editPost.SetTipText(SystemText(1914));
    FillDayCopyLists(this, IDC_COPY_FROM, IDC_COPY_TO);
    // Brought into range before the two calls below, which use it as an index without checking.
    m_nCurTemplate = std::clamp(m_nInitTemplate, 0, MAX_SCHED_TEMPLATES - 1);
    FillTemplateList();
    ShowTemplate(m_nCurTemplate);
    return TRUE;
}

void CDlgRecTemplate::OnDestroy() {
    if (g_pDlgRecTemplate == this)
        g_pDlgRecTemplate = nullptr;
    CDlgUI::OnDestroy();
}

// Rebuilds the box in array order, so its index is the template index, and selects the current
// template again because the reset drops the selection.
void CDlgRecTemplate::FillTemplateList() {
    SendDlgItemMessage(IDC_TEMPLATE, CB_RESETCONTENT, 0, 0);
    for (const RecSchedTemplateInfo& t : m_templates)
        SendDlgItemMessage(IDC_TEMPLATE, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(ShownNameOf(t).c_str()));
    SendDlgItemMessage(IDC_TEMPLATE, CB_SETCURSEL, static_cast<WPARAM>(m_nCurTemplate), 0);
}

// Loads a template into the controls over whatever they held. The index must be valid, and the
// template shown before must already be stored.
void CDlgRecTemplate::ShowTemplate(int index) {
    const RecSchedTemplateInfo& t = m_templates[index];
    // The shown name may be a translation of the stored one; StoreShown turns it back when it was
    // not edited.
    SetDlgItemText(IDC_NAME, ShownNameOf(t).c_str());
    SetDlgItemInt(IDC_PRE_RECORD, static_cast<UINT>(std::max<LONG>(t.PreRecordTime, 0)), FALSE);
    SetDlgItemInt(IDC_POST_RECORD, static_cast<UINT>(std::max<LONG>(t.PostRecordTime, 0)), FALSE);
    SCHEDULE_SEGMENT grid[7][8];
    PlanToGrid(t.Sched, grid);
    m_grid.ClearAll();
    m_grid.SetSchedule(&grid[0][0]);
}

// Takes the controls into the current template. Everything that can be refused is checked before
// the first write, so a FALSE leaves the template unchanged. `leaving` only selects the message
// for a bad pre-record time, on a change of template or on OK.
BOOL CDlgRecTemplate::StoreShown(bool leaving) {
    BOOL read = FALSE;
    const UINT pre = GetDlgItemInt(IDC_PRE_RECORD, &read, FALSE);
    if (!read || pre > 30) {
        InfoBox(leaving ? 1700 : 1652);
        GetDlgItem(IDC_PRE_RECORD)->SetFocus();
        return FALSE;
    }
    const UINT post = GetDlgItemInt(IDC_POST_RECORD, &read, FALSE);
    CString text;
    GetDlgItemText(IDC_NAME, text);
    std::string name = Trimmed(text);
    if (name == ShownNameOf(m_templates[m_nCurTemplate]))
        name = NameOf(m_templates[m_nCurTemplate]); // a default name left alone stays as stored
    if (const UINT refusal = CheckTemplateName(name, m_templates, m_nCurTemplate)) {
        InfoBox(refusal);
        GetDlgItem(IDC_NAME)->SetFocus();
        return FALSE;
    }
    RecSchedTemplateInfo& t = m_templates[m_nCurTemplate];
    // The field is cleared and at most its size less one byte is copied, so a longer name is cut
    // and the last byte stays zero.
    std::memset(t.TemplateName, 0, sizeof t.TemplateName);
    std::memcpy(t.TemplateName, name.data(), std::min(name.size(), sizeof t.TemplateName - 1));
    t.PreRecordTime = static_cast<LONG>(pre);
    // An empty post-record field is stored as 0 and a value above 999 as 999; neither is refused.
    t.PostRecordTime = read ? static_cast<LONG>(std::min(post, 999u)) : 0;
    SCHEDULE_SEGMENT grid[7][8];
    m_grid.GetSchedule(&grid[0][0]);
    GridToPlan(grid, t.Sched);
    return TRUE;
}

void CDlgRecTemplate::OnTemplateChanged() {
    const int index = static_cast<int>(SendDlgItemMessage(IDC_TEMPLATE, CB_GETCURSEL, 0, 0));
    if (index < 0 || index >= MAX_SCHED_TEMPLATES || index == m_nCurTemplate)
        return;
    // The controls still belong to the old template, so it is stored before the index moves. On a
    // refusal the box returns to that template, and the entry can be corrected.
    if (!StoreShown(true)) {
        SendDlgItemMessage(IDC_TEMPLATE, CB_SETCURSEL, static_cast<WPARAM>(m_nCurTemplate), 0);
        return;
    }
    m_nCurTemplate = index;
    FillTemplateList(); // the list shows the stored name of the template left
    ShowTemplate(index);
}

void CDlgRecTemplate::OnGridNotify(int kind, int day, int) {
    if (CDlgRecTemplate* self = g_pDlgRecTemplate)
        WeekGridDayClicked(self, self->m_grid, kind, day, self->m_nPaintType, IDC_COPY_FROM);
}

void CDlgRecTemplate::OnPaintScheduled() {
    // Kept in step with the grid, as OnGridNotify uses it to fill a whole day.
    m_nPaintType = 1;
    m_grid.SetPaintType(1);
}

void CDlgRecTemplate::OnPaintMotion() {
    m_nPaintType = 2;
    m_grid.SetPaintType(2);
}

void CDlgRecTemplate::OnDeleteSegment() {
    m_grid.DeleteSelSeg();
}

void CDlgRecTemplate::OnDeleteAll() {
    m_grid.ClearAll();
}

void CDlgRecTemplate::OnCopyDay() {
    CopyWeekGridDay(this, m_grid, IDC_COPY_FROM, IDC_COPY_TO);
}

void CDlgRecTemplate::OnOK() {
    // A refused entry keeps the dialog open. Templates left earlier were stored by
    // OnTemplateChanged, so only the one on screen remains to be taken.
    if (!StoreShown(false))
        return;
    QueueOperationLog(kLogSchedTemplates);
    EndDialog(IDOK);
}

HBRUSH CDlgRecTemplate::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
    // Labels and the dialog share one background brush, and transparent text lets it show behind
    // the letters. Other controls get the base class's colours.
    if (ctlColor == CTLCOLOR_STATIC || ctlColor == CTLCOLOR_DLG) {
        dc->SetBkMode(TRANSPARENT);
        return static_cast<HBRUSH>(m_brush.GetSafeHandle());
    }
    return CDlgUI::OnCtlColor(dc, wnd, ctlColor);
}

BOOL CDlgRecTemplate::PreTranslateMessage(MSG* msg) {
    if (FilterDialogInput(msg))
        return TRUE;
    return CDlgUI::PreTranslateMessage(msg);
}
