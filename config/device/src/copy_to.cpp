#include "config/device/copy_to.h"

#include "config/system/dialog_kit.h"
#include "engine/app_object.h"

#include <cstring>

namespace {

constexpr COLORREF kBack = RGB(0xC0, 0xC0, 0xC0);
constexpr COLORREF kListBack = RGB(0xDC, 0xDC, 0xDC);

// A 16 x 16 check box, ticked or not.
void AddCheckIcon(CImageList& images, bool ticked) {
    AddDrawnIcon(images, [ticked](CDC& dc) {
        CPen frame(PS_SOLID, 1, RGB(0x40, 0x40, 0x40));
        CPen* oldPen = dc.SelectObject(&frame);
        dc.MoveTo(2, 2);
        dc.LineTo(13, 2);
        dc.LineTo(13, 13);
        dc.LineTo(2, 13);
        dc.LineTo(2, 2);
        if (ticked) {
            CPen tick(PS_SOLID, 2, RGB(0x1E, 0x8C, 0x32));
            dc.SelectObject(&tick);
            dc.MoveTo(4, 7);
            dc.LineTo(7, 10);
            dc.LineTo(12, 4);
            dc.SelectObject(&frame);
        }
        dc.SelectObject(oldPen);
    });
}

} // namespace

BEGIN_MESSAGE_MAP(CDlgCopy, CDlgUI)
ON_BN_CLICKED(CDlgCopy::IDC_ALL, OnSelectAll)
ON_BN_CLICKED(CDlgCopy::IDC_NONE, OnSelectNone)
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

BOOL CDlgCopy::OnInitDialog() {
    CDlgUI::OnInitDialog();
    m_brush.CreateSolidBrush(kBack);
    for (auto [button, id] : {std::pair{&m_btnAll, int(IDC_ALL)},
                              {&m_btnNone, int(IDC_NONE)},
                              {&m_btnOk, int(IDOK)},
                              {&m_btnCancel, int(IDCANCEL)}}) {
        button->SubclassDlgItem(id, this);
        SkinDialogButton(*button);
    }
    m_listChan.SubclassDlgItem(IDC_LIST, this);
    m_listChan.SendMessage(LVM_SETBKCOLOR, 0, kListBack);
    m_listChan.SendMessage(LVM_SETTEXTBKCOLOR, 0, kListBack);
    if (m_images.Create(16, 16, ILC_COLOR24 | ILC_MASK, 2, 0)) {
        AddCheckIcon(m_images, true);
        AddCheckIcon(m_images, false);
        m_listChan.SetImageList(&m_images, LVSIL_SMALL);
    }
    CRect area;
    m_listChan.GetClientRect(&area);
    m_listChan.InsertColumn(0, "", LVCFMT_LEFT, area.Width() - 4);
    // Every channel in use and not switched off, in slot order.
    for (LONG slot = 0; slot < MAX_DEV_SLOTS; ++slot) {
        const NvrDevRecord s = ConfigOwner().Device(slot);
        if (!s.IsUsed || s.IsDisabled)
            continue;
        const CString name(s.Camera.CameraName,
                           static_cast<int>(strnlen(s.Camera.CameraName, sizeof s.Camera.CameraName)));
        const int item = m_listChan.InsertItem(m_listChan.GetItemCount(), name, 1);
        m_listChan.SetItemData(item, static_cast<DWORD_PTR>(slot));
    }
    return TRUE;
}

void CDlgCopy::ShowTick(int item, BYTE flag) {
    LVITEM lv{};
    lv.mask = LVIF_IMAGE;
    lv.iItem = item;
    lv.iImage = flag ? 0 : 1;
    m_listChan.SetItem(&lv);
}

void CDlgCopy::Toggle(int item) {
    if (item < 0 || item >= m_listChan.GetItemCount())
        return;
    const auto slot = static_cast<size_t>(m_listChan.GetItemData(item));
    if (slot >= MAX_DEV_SLOTS)
        return;
    m_bySelected[slot] = m_bySelected[slot] ? 0 : 1;
    ShowTick(item, m_bySelected[slot]);
}

BOOL CDlgCopy::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header && header->idFrom == IDC_LIST && header->code == NM_CLICK) {
        POSITION pos = m_listChan.GetFirstSelectedItemPosition();
        if (pos)
            Toggle(m_listChan.GetNextSelectedItem(pos));
        return TRUE;
    }
    return CDlgUI::OnNotify(wParam, lParam, result);
}

void CDlgCopy::TickAll(BYTE flag) {
    for (int item = 0; item < m_listChan.GetItemCount(); ++item) {
        const auto slot = static_cast<size_t>(m_listChan.GetItemData(item));
        if (slot >= MAX_DEV_SLOTS)
            continue;
        m_bySelected[slot] = flag;
        ShowTick(item, flag);
    }
}

void CDlgCopy::OnSelectAll() {
    TickAll(1);
}

void CDlgCopy::OnSelectNone() {
    TickAll(0);
}

HBRUSH CDlgCopy::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
    if (ctlColor == CTLCOLOR_STATIC || ctlColor == CTLCOLOR_DLG || ctlColor == CTLCOLOR_BTN) {
        dc->SetBkMode(TRANSPARENT);
        return static_cast<HBRUSH>(m_brush.GetSafeHandle());
    }
    return CDlgUI::OnCtlColor(dc, wnd, ctlColor);
}

BOOL CDlgCopy::PreTranslateMessage(MSG* msg) {
    if (FilterDialogInput(msg))
        return TRUE;
    return CDlgUI::PreTranslateMessage(msg);
}
