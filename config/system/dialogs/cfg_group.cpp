/*
 * Lists the preview groups, one row for each used slot of the application's group table, and lets
 * the operator add, change and delete them. Adding and changing are handed to an editor registered
 * through a function pointer, which answers with the slot it stored. Deleting goes to the
 * configuration owner first, and only then to the live view and the list. Each row carries its
 * slot number as item data, which is the link between the list and the table.
 */
#include "config/system/cfg_group.h"

#include "config/system/admin_rules.h"
#include "config/system/cfg_page.h"
#include "config/system/dialog_kit.h"
#include "config/system/session.h"
#include "db/database.h"
#include "db/pool.h"
#include "engine/app_object.h"
#include "engine/config_owner.h"
#include "ui/skinscroll.h"

#include <cstring>
#include <vector>

namespace {

constexpr LONG kLogGroupAdded = 356, kLogGroupModified = 357, kLogGroupDeleted = 358;
constexpr UINT kTitle = 1007, kTitleSecond = 1008, kColName = 1315, kColLayout = 1316, kColDwell = 1317,
               kPanesFormat = 1333, kSecondsFormat = 1238, kTooMany = 1683, kDeleteAsk = 1684,
               kDatabaseRefused = 9302;

// The text behind the number is used as a format string, so it has to contain exactly one integer
// placeholder in every language.
CString Formatted(UINT format, int value) {
    CString text;
    text.Format(SystemText(format), value);
    return text;
}

} // namespace

// Takes the parent, the slot to edit (-1 for a new group) and the number of rows. The answer is
// the slot that was stored; another value means that nothing was. While it is null, adding and
// modifying do nothing.
int (*CDlgCfgOther::s_pfnRunEditor)(CWnd*, int, int) = nullptr;
void (*CDlgCfgOther::s_pfnTellLiveView)(UINT, int, BOOL) = nullptr;

BEGIN_MESSAGE_MAP(CDlgCfgOther, CDialog)
ON_BN_CLICKED(CDlgCfgOther::IDC_ADD, OnAdd)
ON_BN_CLICKED(CDlgCfgOther::IDC_MODIFY, OnModify)
ON_BN_CLICKED(CDlgCfgOther::IDC_DELETE, OnDelete)
ON_WM_SIZE()
ON_WM_DESTROY()
END_MESSAGE_MAP()

BOOL CDlgCfgOther::OnInitDialog() {
    CDialog::OnInitDialog();
    m_title.SubclassDlgItem(IDC_TITLE, this);
    m_title.SetTitle(SystemText(kTitle), SystemText(kTitleSecond));
    for (auto [button, id] : {std::pair{&m_btnAdd, int(IDC_ADD)},
                              {&m_btnModify, int(IDC_MODIFY)},
                              {&m_btnDelete, int(IDC_DELETE)}}) {
        button->SubclassDlgItem(id, this);
        SkinDialogButton(*button);
    }
    m_list.SubclassDlgItem(IDC_LIST, this);
    m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    m_list.SetItemBkColors(RGB(210, 210, 210), RGB(240, 240, 240));
    // The order of drawing fixes the image numbers that FillRow uses: 0 for a group with cameras,
    // 1 for an empty one.
    if (m_icons.Create(16, 16, ILC_COLOR24 | ILC_MASK, 2, 0)) {
        // A group with cameras, and an empty one.
        for (bool cameras : {true, false})
            AddDrawnIcon(m_icons, [cameras](CDC& dc) {
                const COLORREF colour = cameras ? RGB(0x2E, 0x6C, 0xB4) : RGB(0x90, 0x90, 0x90);
                CBrush fill(colour);
                // Draws four squares of 6 pixels, starting at 1 and 9 in both directions, so they
                // cover 1 to 6 and 9 to 14 of the 16 pixels.
                for (int y : {1, 9})
                    for (int x : {1, 9})
                        cameras ? dc.FillRect(CRect(x, y, x + 6, y + 6), &fill)
                                : dc.FrameRect(CRect(x, y, x + 6, y + 6), &fill);
            });
        m_list.SetImageList(&m_icons, LVSIL_SMALL);
    }
    m_list.InsertColumn(0, "", LVCFMT_LEFT, 24);
    m_list.InsertColumn(1, SystemText(kColName), LVCFMT_LEFT, 200);
    m_list.InsertColumn(2, SystemText(kColLayout), LVCFMT_LEFT, 120);
    m_list.InsertColumn(3, SystemText(kColDwell), LVCFMT_LEFT, 120);
    SkinWndScrol(&m_list, nullptr);
    // Unused slots are skipped, so row and slot numbers drift apart: with slots 0 and 2 in use,
    // row 1 stands for slot 2. Code that starts from a row must take the slot from the item data.
    for (int g = 0; g < MAX_PREVIEW_GROUPS; ++g) {
        if (!theApp.m_PrwGroup[g].Used)
            continue;
        const int row = m_list.InsertItem(m_list.GetItemCount(), "", 0);
        m_list.SetItemData(row, static_cast<DWORD_PTR>(g));
        FillRow(row, g);
    }
    UpdateButtons();
    return TRUE;
}

void CDlgCfgOther::FillRow(int row, int group) {
    PrwGroupSlot& slot = theApp.m_PrwGroup[group];
    CPrwGroup g;
    {
        // The lock is held only while the record is copied. The list is filled from the copy, so
        // no window message is sent with the slot locked.
        AutoLock lock(slot.Lock.get());
        g = slot.Record();
    }
    LVITEM item{};
    item.mask = LVIF_IMAGE;
    item.iItem = row;
    item.iImage = g.HasCameras ? 0 : 1;
    m_list.SetItem(&item);
    m_list.SetItemText(row, 1, CfgFieldText(g.GroupName, sizeof g.GroupName).c_str());
    m_list.SetItemText(row, 2, Formatted(kPanesFormat, CfgGroupPaneCount(g.Layout)));
    m_list.SetItemText(row, 3, Formatted(kSecondsFormat, g.StopTime));
}

void CDlgCfgOther::UpdateButtons() {
    const BOOL selected = m_list.GetNextItem(-1, LVNI_SELECTED) >= 0;
    m_btnModify.EnableWindow(selected);
    m_btnDelete.EnableWindow(selected);
}

void CDlgCfgOther::OnAdd() {
    // Counts the used slots in the table itself, so the limit does not depend on what the list
    // shows.
    int used = 0;
    for (const PrwGroupSlot& slot : theApp.m_PrwGroup)
        used += slot.Used ? 1 : 0;
    if (used >= MAX_PREVIEW_GROUPS) {
        AfxMessageBox(Formatted(kTooMany, MAX_PREVIEW_GROUPS), MB_OK | MB_ICONINFORMATION | 0x80000);
        return;
    }
    if (!s_pfnRunEditor)
        return;
    const int group = s_pfnRunEditor(this, -1, m_list.GetItemCount());
    // An add is logged whether the editor stored a group or was cancelled.
    QueueOperationLog(kLogGroupAdded);
    // A cancelled or refused add gives no valid slot, and neither the list nor the live view is
    // touched.
    if (group < 0 || group >= MAX_PREVIEW_GROUPS)
        return;
    const int row = m_list.InsertItem(m_list.GetItemCount(), "", 0);
    // The slot has to be attached before the row is used for anything else, since modify and
    // delete read it back.
    m_list.SetItemData(row, static_cast<DWORD_PTR>(group));
    FillRow(row, group);
    if (s_pfnTellLiveView)
        s_pfnTellLiveView(WM_GROUP_ADDED, group, FALSE);
}

void CDlgCfgOther::OnModify() {
    // With several rows selected, only the first one is edited.
    const int row = m_list.GetNextItem(-1, LVNI_SELECTED);
    if (row < 0)
        return;
    const int group = static_cast<int>(m_list.GetItemData(row));
    if (!s_pfnRunEditor)
        return;
    // The editor stores, logs and tells the live view of a stored change itself; a change it did not
    // store (cancelled or refused) is logged here, so every modify leaves one entry.
    if (s_pfnRunEditor(this, group, m_list.GetItemCount()) == group)
        FillRow(row, group);
    else
        QueueOperationLog(kLogGroupModified);
}

void CDlgCfgOther::OnDelete() {
    // The selection is collected before the question and the deletions, because removing rows
    // changes what a search for selected rows would find.
    std::vector<int> rows;
    for (int row = m_list.GetNextItem(-1, LVNI_SELECTED); row >= 0;
         row = m_list.GetNextItem(row, LVNI_SELECTED))
        rows.push_back(row);
    if (rows.empty())
        return;
    if (AfxMessageBox(SystemText(kDeleteAsk), MB_YESNO | MB_ICONWARNING | 0x80000) != IDYES)
        return;
    int deleted = 0;
    // Goes from the bottom up, so that a removed row does not shift those still to come: of rows 1
    // and 3, row 3 goes first and 1 keeps its number.
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        const int group = static_cast<int>(m_list.GetItemData(*row));
        if (group < 0 || group >= MAX_PREVIEW_GROUPS)
            continue;
        // The database first: a group it keeps stays in memory and in the list.
        if (ConfigOwner().DeletePreviewGroup(group) != ConfigStatus::Ok) {
            InfoBox(kDatabaseRefused);
            // Stops at the first refusal. Groups deleted before it stay deleted and are still
            // logged below.
            break;
        }
        if (s_pfnTellLiveView)
            s_pfnTellLiveView(WM_GROUP_DELETED, group, TRUE);
        m_list.DeleteItem(*row);
        ++deleted;
    }
    // One entry stands for the whole deletion, however many groups went, and none is written if
    // the first one was refused.
    if (deleted)
        QueueOperationLog(kLogGroupDeleted);
    UpdateButtons();
}

BOOL CDlgCfgOther::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header && header->idFrom == IDC_LIST) {
        // LVN_ITEMCHANGED covers selection by keyboard, and NM_CLICK also covers a click on the
        // empty part of the list.
        if (header->code == NM_CLICK || header->code == LVN_ITEMCHANGED)
            UpdateButtons();
        else if (header->code == NM_DBLCLK)
            OnModify();
    }
    return CDialog::OnNotify(wParam, lParam, result);
}

void CDlgCfgOther::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    StretchPageTitle(this, m_title, cx);
    // The buttons are given from right to left, so Delete stands at the right edge and Add is the
    // leftmost.
    PlaceListAndButtons(this, m_list, {&m_btnDelete, &m_btnModify, &m_btnAdd}, cx, cy, 10);
}

void CDlgCfgOther::OnDestroy() {
    // The skinned scroll bars are taken off while the list window still exists; child windows are
    // destroyed only after WM_DESTROY has reached the parent.
    UnSkinWndScrol(&m_list);
    CDialog::OnDestroy();
}

BOOL CDlgCfgOther::PreTranslateMessage(MSG* msg) {
    // Input that the common dialog filter consumes must not reach the base class, which would
    // apply its own keyboard handling to it.
    if (FilterDialogInput(msg))
        return TRUE;
    return CDialog::PreTranslateMessage(msg);
}
