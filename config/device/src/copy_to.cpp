/*
 * Shows the channels that are in use and not disabled, each with a tick picture, and lets the user
 * choose among them. The choice lives in m_bySelected, indexed by slot, while the list only
 * displays it. Each row keeps its slot as item data, so a click or one of the two all-or-none
 * buttons goes from row to slot, changes the flag and then redraws the picture.
 */
#include "config/device/copy_to.h"

#include "config/system/dialog_kit.h"
#include "engine/app_object.h"

#include <cstring>

namespace {

constexpr COLORREF kBack = RGB(0xC0, 0xC0, 0xC0);
constexpr COLORREF kListBack = RGB(0xDC, 0xDC, 0xDC);

// The mask colour for the tick pictures: white pixels become transparent.
constexpr COLORREF kWhite = RGB(0xFF, 0xFF, 0xFF);
constexpr COLORREF kButtonKey = RGB(0xFF, 0xFF, 0x00);
constexpr UINT kTickPictures = 314; // two 16 x 16 pictures on white: ticked, not ticked
constexpr int kButtonHover = 495, kButtonNormal = 494;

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
        button->SetBitmapIds(kButtonHover, kButtonKey, kButtonNormal, kButtonKey);
        button->SetTransparentBk(FALSE);
        button->SetDrawBorder(FALSE, FALSE);
        button->SetImageAlign(1, FALSE);
        button->SetStateColor(CButtonST::BTNST_COLOR_FG_FOCUS, RGB(0, 0, 0xFF));
        button->FitToImage();
    }
    m_listChan.SubclassDlgItem(IDC_LIST, this);
    m_listChan.SendMessage(LVM_SETBKCOLOR, 0, kListBack);
    m_listChan.SendMessage(LVM_SETTEXTBKCOLOR, 0, kListBack);
    m_listChan.SetExtendedStyle(LVS_EX_FLATSB);
    CBitmap ticks;
    // If one of these steps fails the list simply has no pictures; the rows and their flags work
    // the same. Add copies the bitmap, so the local one may go.
    if (ticks.LoadBitmap(kTickPictures) && m_images.Create(16, 16, ILC_COLOR24 | ILC_MASK, 2, 0) &&
        m_images.Add(&ticks, kWhite) >= 0)
        m_listChan.SetImageList(&m_images, LVSIL_SMALL);
    // Every channel in use and not switched off, in slot order.
    for (LONG slot = 0; slot < MAX_DEV_SLOTS; ++slot) {
        const NvrDevRecord s = ConfigOwner().Device(slot);
        if (!s.IsUsed || s.IsDisabled)
            continue;
        const CString name(s.Camera.CameraName,
                           static_cast<int>(strnlen(s.Camera.CameraName, sizeof s.Camera.CameraName)));
        // Picture 1 is the unticked one, which matches m_bySelected as long as the flags are still
        // zero here.
        const int item = m_listChan.InsertItem(m_listChan.GetItemCount(), name, 1);
        m_listChan.SetItemData(item, static_cast<DWORD_PTR>(slot));
    }
    return TRUE;
}

// The picture order is the reverse of the flag: flag 1 shows picture 0, flag 0 shows picture 1.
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
    // The cast makes a negative slot a huge number, so the single comparison below rejects it too.
    const auto slot = static_cast<size_t>(m_listChan.GetItemData(item));
    if (slot >= MAX_DEV_SLOTS)
        return;
    m_bySelected[slot] = m_bySelected[slot] ? 0 : 1;
    ShowTick(item, m_bySelected[slot]);
}

BOOL CDlgCopy::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header && header->idFrom == IDC_LIST && header->code == NM_CLICK) {
        // The row comes from the selection, not from the click position; with no row selected
        // nothing is toggled. The click is reported as handled either way.
        POSITION pos = m_listChan.GetFirstSelectedItemPosition();
        if (pos)
            Toggle(m_listChan.GetNextSelectedItem(pos));
        return TRUE;
    }
    return CDlgUI::OnNotify(wParam, lParam, result);
}

// Only listed rows are changed; the flags of slots that are not in the list keep their value.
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
        // The brush stays owned by m_brush, which must live as long as the dialog paints.
        return static_cast<HBRUSH>(m_brush.GetSafeHandle());
    }
    return CDlgUI::OnCtlColor(dc, wnd, ctlColor);
}

BOOL CDlgCopy::PreTranslateMessage(MSG* msg) {
    if (FilterDialogInput(msg))
        return TRUE;
    return CDlgUI::PreTranslateMessage(msg);
}
