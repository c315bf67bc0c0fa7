// The POS search panel of the playback page: transactions by POS, time span and keyword, a page of
// up to 100 at a time, handed to the playback page to play.
#include "pos_internal.h"

#include "engine/app_object.h"
#include "config/system/cfg_rules.h"
#include "engine/record_trigger.h"
#include "pos/ui/pos_form.h"

#include <cstdio>
#include <cstring>

BEGIN_MESSAGE_MAP(CDLgPosPLay, CDlgUI)
ON_NOTIFY(NM_DBLCLK, 1376, OnDblClk)
ON_NOTIFY(NM_RCLICK, 1376, OnRClick)
ON_WM_SHOWWINDOW()
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CDLgPosPLay::CDLgPosPLay() : CDlgUI(IDD_POS_SEARCH) {
    m_brush.CreateSolidBrush(RGB(185, 185, 187));
}

CDLgPosPLay::~CDLgPosPLay() = default;

BOOL CDLgPosPLay::OnInitDialog() {
    CDlgUI::OnInitDialog();
    m_pos.SubclassDlgItem(1681, this);
    m_channels.SubclassDlgItem(1692, this);
    m_keyword.SubclassDlgItem(1670, this);
    m_startDate.SubclassDlgItem(1399, this);
    m_startTime.SubclassDlgItem(1405, this);
    m_endDate.SubclassDlgItem(1400, this);
    m_endTime.SubclassDlgItem(1627, this);
    m_keyOn.SubclassDlgItem(1461, this);
    m_overlay.SubclassDlgItem(1728, this);
    m_list.SubclassDlgItem(1376, this);
    m_header.SubclassDlgItem(1623, this);
    CRect top;
    m_header.GetClientRect(&top);
    m_header.InsertColumn(0, PosStr(7081), LVCFMT_LEFT, top.Width());
    SetDlgItemText(1754, PosStr(5041));
    if (m_tip.Create(this)) {
        m_tip.AddTool(&m_channels, "");
        m_tip.Activate(TRUE);
    }
    PosSkinButton(m_search, this, 1403);
    PosSkinButton(m_prev, this, 1675);
    PosSkinButton(m_next, this, 1676);
    SYSTEMTIME range[2] = {{1983, 1, 6, 1, 0, 0, 0, 0}, {2037, 12, 4, 31, 23, 59, 59, 0}};
    for (CDateTimeCtrl* date : {&m_startDate, &m_endDate}) {
        date->SetRange(GDTR_MIN | GDTR_MAX, range);
        date->SetFormat("yy-MM-dd");
    }
    m_startTime.SetFormat("HH:mm:ss");
    m_endTime.SetFormat("HH:mm:ss");
    m_overlay.SetCheck(BST_CHECKED);
    m_list.SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    m_list.InsertColumn(0, PosStr(7080), LVCFMT_LEFT, 120);
    m_list.InsertColumn(1, PosStr(5038), LVCFMT_LEFT, 220);
    m_list.SetItemBkColors(RGB(240, 240, 242), RGB(222, 224, 228));
    const time_t now = time(nullptr);
    const CTime today(static_cast<__time64_t>(now));
    SetTimeRange(
        static_cast<time_t>(CTime(today.GetYear(), today.GetMonth(), today.GetDay(), 0, 0, 0).GetTime()),
        now);
    FillPosList();
    return TRUE;
}

void CDLgPosPLay::SetTimeRange(time_t start, time_t end) {
    if (!m_startDate.m_hWnd)
        return;
    auto set = [](CDateTimeCtrl& date, CDateTimeCtrl& clock, time_t t) {
        const CTime c(static_cast<__time64_t>(t));
        SYSTEMTIME s{};
        s.wYear = static_cast<WORD>(c.GetYear());
        s.wMonth = static_cast<WORD>(c.GetMonth());
        s.wDay = static_cast<WORD>(c.GetDay());
        s.wHour = static_cast<WORD>(c.GetHour());
        s.wMinute = static_cast<WORD>(c.GetMinute());
        s.wSecond = static_cast<WORD>(c.GetSecond());
        date.SetTime(&s);
        clock.SetTime(&s);
    };
    set(m_startDate, m_startTime, start);
    set(m_endDate, m_endTime, end);
}

time_t CDLgPosPLay::PickerTime(CDateTimeCtrl& date, CDateTimeCtrl& clock) {
    SYSTEMTIME d{}, t{};
    date.GetTime(&d);
    clock.GetTime(&t);
    return static_cast<time_t>(CTime(d.wYear, d.wMonth, d.wDay, t.wHour, t.wMinute, t.wSecond).GetTime());
}

void CDLgPosPLay::FillPosList() {
    if (!m_pos.m_hWnd)
        return;
    m_pos.ResetContent();
    for (const POS_BASIC& pos : ConfigOwner().PosSources())
        if (pos.Used)
            m_pos.SetItemData(m_pos.AddString(std::string(pos.POSName, strnlen(pos.POSName, 32)).c_str()),
                              static_cast<DWORD_PTR>(pos.POSID));
    m_pos.SetCurSel(0);
    ShowChannels();
}

void CDLgPosPLay::ShowChannels() {
    const int sel = m_pos.GetCurSel();
    const LONG id = sel >= 0 ? static_cast<LONG>(m_pos.GetItemData(sel)) : -1;
    const std::string names =
        id >= 0 && id < 16 ? posui::LinkedChannelNames(posui::CameraMask(ConfigOwner().PosSource(id)), ",")
                           : std::string();
    m_channels.SetWindowText(names.c_str());
    // The field is narrow: its tip shows the names, up to 79 bytes.
    if (m_tip.m_hWnd)
        m_tip.UpdateTipText(CfgFitText(names, 80).c_str(), &m_channels);
}

void CDLgPosPLay::FillList() {
    m_list.DeleteAllItems();
    if (!m_search_)
        return;
    CPosPlayList& page = m_search_->Page();
    for (int i = 0; i < page.Count(); ++i) {
        const POS_PLAY_NODE* node = page.GetNode(i);
        if (!node)
            break;
        char when[32] = {};
        const time_t t = static_cast<time_t>(node->Time);
        struct tm local {};
        localtime_r(&t, &local);
        strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
        const int row = m_list.InsertItem(i, when);
        // Till text is shown escaped: no control byte of it reaches the list.
        const LONG length = static_cast<LONG>(strnlen(node->Text, sizeof node->Text));
        m_list.SetItemText(
            row, 1, posui::SafePosText(reinterpret_cast<const BYTE*>(node->Text), length, false).c_str());
        m_list.SetItemData(row, node->Time);
    }
    m_prev.EnableWindow(m_search_->PrevEnabled());
    m_next.EnableWindow(m_search_->More());
}

int CDLgPosPLay::Search() {
    CDiskClass* store = PosHost().store;
    if (!store && g_PulseFilter)
        store = &g_PulseFilter->Store();
    const int sel = m_pos.GetCurSel();
    if (!store || sel < 0)
        return 0;
    if (!m_search_) {
        m_search_ = std::make_unique<CPosSearch>(*store);
        m_search_->SetTitleFormat(static_cast<const char*>(PosStr(5043)));
    }
    m_searchPos = static_cast<LONG>(m_pos.GetItemData(sel));
    CString keyword;
    m_keyword.GetWindowText(keyword);
    m_search.EnableWindow(FALSE);
    const int rows =
        m_search_->Search(m_searchPos, PickerTime(m_startDate, m_startTime), PickerTime(m_endDate, m_endTime),
                          m_keyOn.GetCheck() == BST_CHECKED, static_cast<const char*>(keyword));
    m_search.EnableWindow(TRUE);
    FillList();
    std::printf("CDLgPosPLay search of POS %d: %d rows\n", static_cast<int>(m_searchPos), rows);
    std::fflush(stdout);
    return rows;
}

int CDLgPosPLay::NextPage() {
    if (!m_search_ || m_search_->NextPage() < 0)
        return -1;
    FillList();
    return m_list.GetItemCount();
}

int CDLgPosPLay::PrevPage() {
    if (!m_search_ || m_search_->PrevPage() < 0)
        return -1;
    FillList();
    return m_list.GetItemCount();
}

bool CDLgPosPLay::PlayRow(int row) {
    if (!m_search_ || row < 0 || row >= m_search_->Page().Count())
        return false;
    if (PosHost().play) {
        CPosPlayList copy;
        m_search_->CopyPage(copy);
        PosHost().play(copy, row, m_searchPos, m_overlay.GetCheck() == BST_CHECKED);
    }
    return true;
}

void CDLgPosPLay::OnDblClk(NMHDR* nm, LRESULT* result) {
    *result = 0;
    PlayRow(reinterpret_cast<NMITEMACTIVATE*>(nm)->iItem);
}

void CDLgPosPLay::OnRClick(NMHDR* nm, LRESULT* result) {
    *result = 0;
    const int row = reinterpret_cast<NMITEMACTIVATE*>(nm)->iItem;
    if (row < 0 || row >= m_list.GetItemCount())
        return;
    CMenu menu;
    if (!menu.CreatePopupMenu())
        return;
    menu.AppendMenu(MF_STRING, ID_PLAY_ROW, PosStr(5601));
    CPoint at;
    GetCursorPos(&at);
    const UINT chosen = PosHost().runMenu
                            ? PosHost().runMenu(menu, at, this)
                            : menu.TrackPopupMenu(TPM_RETURNCMD | TPM_LEFTALIGN, at.x, at.y, this);
    if (chosen == ID_PLAY_ROW)
        PlayRow(row);
}

void CDLgPosPLay::OnShowWindow(BOOL show, UINT status) {
    CDlgUI::OnShowWindow(show, status);
    if (show) {
        // Laid over the mode panel, a sibling made before it: above it, so that it takes the clicks.
        SetWindowPos(&wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        FillPosList();
    }
}

BOOL CDLgPosPLay::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    if (id == 1681 && code == CBN_SELCHANGE) {
        ShowChannels();
        return TRUE;
    }
    if (code == BN_CLICKED) {
        switch (id) {
        case 1461:
            m_keyword.EnableWindow(m_keyOn.GetCheck() == BST_CHECKED);
            return TRUE;
        case 1403:
            Search();
            return TRUE;
        case 1675:
            PrevPage();
            return TRUE;
        case 1676:
            NextPage();
            return TRUE;
        case IDOK:
            return TRUE;
        }
    }
    return CDlgUI::OnCommand(wParam, lParam);
}

BOOL CDLgPosPLay::PreTranslateMessage(MSG* msg) {
    if (m_tip.m_hWnd)
        m_tip.RelayEvent(msg);
    return PosSwallowInput(msg) || CDlgUI::PreTranslateMessage(msg);
}

HBRUSH CDLgPosPLay::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
    if (ctlColor == CTLCOLOR_EDIT)
        return CDlgUI::OnCtlColor(dc, wnd, ctlColor);
    return PosCtlBrush(dc, m_brush);
}
