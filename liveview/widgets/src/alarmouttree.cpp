/*
 * Lists the configured alarm outputs under one root row and lets their ticks switch the real
 * outputs. Each output row carries its output index as item data, which ties a row to the source,
 * to the switching services and to the state reports that come back. Init must supply the source
 * before the tree is built, since a tree without one shows only its root. Building and switching
 * run inside the tree's critical section, and ShowState sets the picture and the tick together, so
 * the two agree after it.
 */
#include "liveview/widgets/alarmouttree.h"

#include "liveview/widgets/liveapp.h"

#include "engine/app_object.h"
#include "engine/config_owner.h"
#include "platform/win32/codepage.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

// Swaps the built-in default name for the one in the string resources and returns any other name
// unchanged. The default form is a bracketed prefix, the GBK default word and two or three digits:
// a prefix "[A]" with the digits "07" keeps "[A]" and passes 7 to the resource format, so the
// leading zero survives only if that format adds it.
CString AlarmOutputShownName(const CString& stored) {
    static const std::string kDefault = win32::Utf8ToGbk("报警输出");
    const std::string& text = stored.Std();
    const size_t close = text.find(']');
    if (text.empty() || text[0] != '[' || close == std::string::npos)
        return stored;
    const size_t start = close + 1 + kDefault.size();
    // The length test lets through exactly two or three characters after the default word, which
    // also keeps std::stoi within range.
    if (text.compare(close + 1, kDefault.size(), kDefault) != 0 || text.size() < start + 2 ||
        text.size() > start + 3)
        return stored;
    const std::string digits = text.substr(start);
    if (!std::all_of(digits.begin(), digits.end(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
        return stored;
    CString format;
    // This load only tests that the resource exists and is not empty; the Format call below loads
    // it again by its id.
    if (!format.LoadString(IDS_ALARMOUT_DEFAULT_NAME) || format.IsEmpty())
        return stored;
    CString number;
    number.Format(IDS_ALARMOUT_DEFAULT_NAME, std::stoi(digits));
    return CString(text.substr(0, close + 1)) + number;
}

BOOL CAppAlarmOutSource::Output(int index, CString* name) {
    if (index < 0 || index >= MAX_ALARM_OUTPUTS)
        return FALSE;
    // The name field may fill its whole array without a terminator, so its length is bounded by
    // the array size.
    const RelayDeviceRecord output = ConfigOwner().Relay(index);
    if (!output.IsUsed)
        return FALSE;
    *name = CString(output.RelayName, static_cast<int>(strnlen(output.RelayName, sizeof output.RelayName)));
    return TRUE;
}

BOOL CAppAlarmOutSource::IsOn(int index) {
    return theApp.m_sys.SysAlarmOutOn(index);
}

CAlarmOutTree::CAlarmOutTree() {
    ::InitializeCriticalSection(&m_csAlarmOutTree);
}

CAlarmOutTree::~CAlarmOutTree() {
    ::DeleteCriticalSection(&m_csAlarmOutTree);
}

void CAlarmOutTree::Init(CAlarmOutSource* source) {
    m_source = source;
    SetBkColor(0xBAB9B9);
    // The image lists are filled once; a second Init would otherwise append the same pictures
    // again.
    if (!m_imgAlarmOut.GetSafeHandle()) {
        m_imgAlarmOut.Create(16, 16, ILC_COLOR16 | ILC_MASK, 3, 1);
        // The position in this list is the image index that the rows use, so a new picture belongs
        // at the end.
        for (UINT id : {525u, 526u, 527u, 510u, 512u, 1124u, 509u}) {
            CBitmap bitmap;
            bitmap.LoadBitmap(id);
            m_imgAlarmOut.Add(&bitmap, RGB(0, 255, 0));
        }
        m_imgAlarmOutState.Create(IDB_ALARMOUT_STATES, 13, 1, RGB(255, 0, 255));
    }
    SetImageList(&m_imgAlarmOut, TVSIL_NORMAL);
    SetImageList(&m_imgAlarmOutState, TVSIL_STATE);
    BuildAlarmOutTree();
}

void CAlarmOutTree::BuildAlarmOutTree() {
    ::EnterCriticalSection(&m_csAlarmOutTree);
    DeleteAllItems();
    CString rootText;
    rootText.LoadString(IDS_ALARMOUT_ROOT);
    m_hRoot = InsertItem(rootText, ALARMOUT_IMG_ROOT, ALARMOUT_IMG_ROOT, TVI_ROOT, TVI_LAST);
    // No output has index -1, so the root can't be mistaken for an output row; OnSetAlarmOut takes
    // the same value to mean all rows.
    SetItemData(m_hRoot, static_cast<DWORD_PTR>(-1));
    CTreeCtrl::SetItemState(m_hRoot, INDEXTOSTATEIMAGEMASK(TREE_UNCHECKED), TVIS_STATEIMAGEMASK);
    // The first row goes in at the front and each later one after its predecessor, which keeps the
    // rows in index order even where unused outputs are skipped.
    HTREEITEM after = TVI_FIRST;
    int rows = 0;
    for (int i = 0; i < kAlarmOutputs; ++i) {
        CString name;
        if (!m_source || !m_source->Output(i, &name))
            continue;
        after = InsertItem(AlarmOutputShownName(name), ALARMOUT_IMG_OFF, ALARMOUT_IMG_OFF, m_hRoot, after);
        SetItemData(after, static_cast<DWORD_PTR>(i));
        ShowState(after, m_source->IsOn(i)); // an output switched on before the tree was built
        ++rows;
    }
    Expand(m_hRoot, TVE_EXPAND);
    // State image 0 means no picture, so a root without outputs loses its check box.
    if (rows == 0)
        SetItemStateEx(m_hRoot, 0, TVIS_STATEIMAGEMASK, FALSE);
    ::LeaveCriticalSection(&m_csAlarmOutTree);
}

HTREEITEM CAlarmOutTree::FindOutput(int index) {
    for (HTREEITEM item = m_hRoot ? GetChildItem(m_hRoot) : nullptr; item; item = GetNextSiblingItem(item))
        if (static_cast<int>(GetItemData(item)) == index)
            return item;
    return nullptr;
}

void CAlarmOutTree::ShowState(HTREEITEM item, BOOL on) {
    const int image = on ? ALARMOUT_IMG_ON : ALARMOUT_IMG_OFF;
    SetItemImage(item, image, image);
    CTreeCtrl::SetItemState(item, INDEXTOSTATEIMAGEMASK(on ? TREE_CHECKED : TREE_UNCHECKED),
                            TVIS_STATEIMAGEMASK);
}

// Takes the ticks as the wanted states and sends them to the outputs: data is one output index, or
// -1 for every row.
LRESULT CAlarmOutTree::OnSetAlarmOut(int data) {
    ::EnterCriticalSection(&m_csAlarmOutTree);
    CLiveServices& services = LiveServices();
    for (HTREEITEM item = m_hRoot ? GetChildItem(m_hRoot) : nullptr; item; item = GetNextSiblingItem(item)) {
        const int index = static_cast<int>(GetItemData(item));
        if (data != -1 && index != data)
            continue;
        if (GetCheckValue(item) == TREE_CHECKED) {
            services.SetAlarmOut(index, TRUE);
            ShowState(item, TRUE);
        } else {
            // A failed switch-off leaves the output on.
            ShowState(item, services.SetAlarmOut(index, FALSE) == 0);
        }
    }
    if (data == -1 && m_hRoot)
        Expand(m_hRoot, TVE_EXPAND);
    ::LeaveCriticalSection(&m_csAlarmOutTree);
    return 0;
}

// Only states 3 (on) and 1 (off) change the row; other values, and an index without a row, are
// ignored.
LRESULT CAlarmOutTree::OnAlarmOutState(int index, int state) {
    HTREEITEM item = FindOutput(index);
    if (item && (state == 3 || state == 1))
        ShowState(item, state == 3);
    return 0;
}
