/*
 * Shows which clients are connected to the net server and edits its blacklist of IPv4 addresses.
 * Clients are grouped by address and drawn as a tree of root, addresses and camera names, rebuilt
 * on opening and on each update. The blacklist lives in the rows of its list control, whose item
 * data holds the address in host byte order. Adding and deleting change only those rows, and OnOK
 * hands the whole set to the server, so leaving by Cancel drops the edits. The server's list is in
 * network byte order and is converted on the way in and out.
 */
#include "config/system/conn_dlg.h"

#include "config/system/dialog_kit.h"
#include "config/system/session.h"
#include "engine/app_object.h"
#include "engine/config_owner.h"
#include "server/net_server.h"
#include "ui/skinscroll.h"
#include "ui/small.h"
#include "platform/win32/process.h"
#include "platform/win32/winsock.h"

#include <list>

namespace {

// Takes the address in host byte order, highest byte first: 0xC0A80001 gives 192.168.0.1.
CString DottedText(DWORD host) {
    CString text;
    text.Format("%u.%u.%u.%u", host >> 24 & 0xFF, host >> 16 & 0xFF, host >> 8 & 0xFF, host & 0xFF);
    return text;
}

// The caller passes the new node straight to the tree and keeps no pointer. The data is an address
// or a channel number; an address above 0x7FFFFFFF turns negative as an int but keeps its bits.
CItemInfo* NodeInfo(const CString& text, int image, DWORD data) {
    CItemInfo* info = new CItemInfo;
    info->SetItemText(text, image);
    info->SetNodeId(static_cast<int>(data));
    return info;
}

} // namespace

// ---- the add dialog ----

BEGIN_MESSAGE_MAP(CDlgAddBlackList, CDlgUI)
ON_BN_CLICKED(CDlgAddBlackList::IDC_KEYBOARD, OnKeyboard)
END_MESSAGE_MAP()

CDlgAddBlackList::CDlgAddBlackList(CWnd* parent) : CDlgUI(IDD, parent) {}

BOOL CDlgAddBlackList::OnInitDialog() {
    CDlgUI::OnInitDialog();
    return TRUE;
}

void CDlgAddBlackList::OnOK() {
    DWORD address = 0;
    const AddressEntry entry = ReadAddressField(m_hWnd, IDC_ADDRESS, &address);
    if (entry != AddressEntry::Complete || address == 0) {
        InfoBox(entry == AddressEntry::Incomplete ? 9531 : 1762);
        return;
    }
    m_dwAddress = address;
    EndDialog(IDOK);
}

void CDlgAddBlackList::OnKeyboard() {
    ShellExecute(nullptr, "open", "Osk.exe", nullptr, nullptr, SW_SHOW);
}

// ---- the connection manager ----

BEGIN_MESSAGE_MAP(CDlgClientIpManage, CDlgUI)
ON_BN_CLICKED(CDlgClientIpManage::IDC_UPDATE, OnUpdate)
ON_BN_CLICKED(CDlgClientIpManage::IDC_ADD, OnAdd)
ON_BN_CLICKED(CDlgClientIpManage::IDC_DELETE, OnDelete)
ON_WM_SIZE()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CDlgClientIpManage::CDlgClientIpManage(CWnd* parent) : CDlgUI(IDD, parent) {}

// OnInitDialog skins these buttons and fills m_black right after its base call, so the members
// must be attached by then.
void CDlgClientIpManage::DoDataExchange(CDataExchange* dx) {
    CDlgUI::DoDataExchange(dx);
    DDX_Control(dx, IDC_BLACKLIST, m_black);
    DDX_Control(dx, IDC_UPDATE, m_btnUpdate);
    DDX_Control(dx, IDC_ADD, m_btnAdd);
    DDX_Control(dx, IDC_DELETE, m_btnDelete);
    DDX_Control(dx, IDOK, m_btnOk);
    DDX_Control(dx, IDCANCEL, m_btnCancel);
}

BOOL CDlgClientIpManage::OnInitDialog() {
    CDlgUI::OnInitDialog();
    for (CButtonST* button : {&m_btnUpdate, &m_btnAdd, &m_btnDelete, &m_btnOk, &m_btnCancel})
        SkinDialogButton(*button);
    // The grid takes its placeholder's place before the scroll bars are skinned around it.
    CRect place(0, 0, 10, 10);
    // Without a placeholder the grid keeps the 10 by 10 rectangle from above.
    if (CWnd* mark = GetDlgItem(IDC_TREE)) {
        mark->GetWindowRect(&place);
        ScreenToClient(&place);
    }
    // The grid gets an id of its own, so the placeholder can still be found under IDC_TREE when
    // PlaceLists moves the grid after a resize.
    m_tree.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT | LVS_SINGLESEL, place, this, IDC_GRID);
    m_tree.SetFont(GetFont());
    m_tree.SubclassHeader();
    m_tree.SetExtendedStyle(LVS_EX_FULLROWSELECT);
    if (m_images.Create(514, 16, 0, RGB(255, 255, 255)))
        m_tree.SetImageList(&m_images, LVSIL_SMALL);
    m_tree.InsertColumn(0, SystemText(1374), LVCFMT_LEFT, 250);
    m_black.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    m_black.InsertColumn(0, SystemText(1375), LVCFMT_LEFT, 250);
    SkinWndScrol(&m_tree, nullptr);
    SkinWndScrol(&m_black, nullptr);
    RefreshClients();
    FillBlackList();
    return TRUE;
}

void CDlgClientIpManage::RefreshClients() {
    std::list<NetClientInfo> clients;
    // Without a server the list stays empty and the tree shows its root alone.
    if (CNetServer* server = GetNetServer())
        server->GetClientList(&clients);
    std::vector<ClientChannel> list;
    for (const NetClientInfo& c : clients)
        list.push_back({c.addr, c.channel});
    ShowClients(list);
}

void CDlgClientIpManage::ShowClients(const std::vector<ClientChannel>& list) {
    GroupClientList(list, m_groups);
    ShowListTree();
}

void CDlgClientIpManage::ShowListTree() {
    // Redrawing is off during the rebuild, so each way out from here has to turn it on again.
    m_tree.SetRedraw(FALSE);
    if (CTreeNode* root = m_tree.GetRootNode())
        m_tree.DeleteNode(root, TRUE);
    m_tree.DeleteAllItems();
    if (!m_tree.SetRootNode(NodeInfo(SystemText(1376), 0, 0))) {
        OutputDebugStringA("QV-TRACE new CDlgClientIpManage::ShowListTreenew lp  Failed !");
        m_tree.SetRedraw(TRUE);
        return;
    }
    CTreeNode* root = m_tree.GetRootNode();
    for (const ClientGroup& group : m_groups) {
        // An address of 0 marks the end of the used groups.
        if (group.addr == 0)
            break;
        CTreeNode* node = m_tree.InsertNode(root, NodeInfo(DottedText(group.addr), 1, group.addr), TRUE);
        if (!node) {
            OutputDebugStringA("QV-TRACE new CDlgClientIpManage::ShowListTree lpItem  Failed !");
            break;
        }
        // Only the 64 camera slots have names; channels 64..127 stay grouped but unseen.
        for (int channel = 0; channel < MAX_DEV_SLOTS && channel < 64; ++channel) {
            if (!GroupHasChannel(group, channel))
                continue;
            // The zeroed buffer is one byte longer than the stored field, so a name that fills the
            // field is still terminated.
            char name[sizeof NvrCamRecord::CameraName + 1]{};
            std::memcpy(name, ConfigOwner().Device(channel).Camera.CameraName, sizeof name - 1);
            if (!m_tree.InsertNode(node, NodeInfo(name, 2, static_cast<DWORD>(channel)), TRUE)) {
                OutputDebugStringA("QV-TRACE new CDlgClientIpManage::ShowListTree lpItem1  Failed !");
                // This leaves the cameras of this address only; the next address is still added.
                break;
            }
        }
    }
    m_tree.SetRedraw(TRUE);
    m_tree.Invalidate();
}

void CDlgClientIpManage::FillBlackList() {
    std::vector<DWORD> list;
    if (CNetServer* server = GetNetServer())
        server->GetBlackList(list);
    m_black.DeleteAllItems();
    for (DWORD value : list) {
        // The bytes 1, 2, 3, 4 in network order become 0x01020304, the form that DottedText and
        // the duplicate check expect.
        const DWORD host = ntohl(value);
        const int row = m_black.InsertItem(m_black.GetItemCount(), DottedText(host));
        m_black.SetItemData(row, host);
    }
}

// Reads the addresses from the item data, not from the shown text, so each row must have had its
// data set.
std::vector<DWORD> CDlgClientIpManage::BlackListRows() const {
    std::vector<DWORD> rows;
    for (int i = 0; i < m_black.GetItemCount(); ++i)
        rows.push_back(static_cast<DWORD>(m_black.GetItemData(i)));
    return rows;
}

// A duplicate is reported and leaves the list as it was. Both sides of the comparison are in host
// byte order.
BOOL CDlgClientIpManage::AddBlackListRow(DWORD address) {
    for (DWORD row : BlackListRows()) {
        if (row == address) {
            InfoBox(1752);
            return FALSE;
        }
    }
    const int row = m_black.InsertItem(m_black.GetItemCount(), DottedText(address));
    m_black.SetItemData(row, address);
    return TRUE;
}

void CDlgClientIpManage::OnUpdate() {
    RefreshClients();
}

void CDlgClientIpManage::OnAdd() {
    CDlgAddBlackList dlg(this);
    if (dlg.DoModal() == IDOK)
        AddBlackListRow(dlg.m_dwAddress);
}

void CDlgClientIpManage::OnDelete() {
    // Starting at -1 searches from the first row. The result is also -1 when nothing is selected,
    // and then nothing is deleted.
    const int row = m_black.GetNextItem(-1, LVNI_SELECTED);
    if (row >= 0)
        m_black.DeleteItem(row);
}

void CDlgClientIpManage::OnOK() {
    if (CNetServer* server = GetNetServer()) {
        const std::vector<DWORD> rows = BlackListRows();
        // An empty list goes to the server through its own call, not as an empty vector.
        if (rows.empty()) {
            server->ClearBlackList();
        } else {
            std::vector<DWORD> list;
            for (DWORD host : rows)
                list.push_back(htonl(host));
            server->SetBlackList(list);
        }
    }
    QueueOperationLog(LOG_CONN_MANAGE);
    EndDialog(IDOK);
}

void CDlgClientIpManage::PlaceLists() {
    for (auto [placeholder, list] : {std::pair<int, CWnd*>{IDC_TREE, &m_tree}, {IDC_BLACKLIST, &m_black}}) {
        CWnd* mark = GetDlgItem(placeholder);
        // WM_SIZE can arrive before the lists have windows. A list attached to the placeholder
        // control itself is the same object as mark and has nowhere to move.
        if (!mark || !list->m_hWnd || mark == list)
            continue;
        CRect r;
        mark->GetWindowRect(&r);
        ScreenToClient(&r);
        list->MoveWindow(&r);
    }
}

void CDlgClientIpManage::OnSize(UINT type, int cx, int cy) {
    CDlgUI::OnSize(type, cx, cy);
    PlaceLists();
}

void CDlgClientIpManage::OnDestroy() {
    // WM_DESTROY reaches the dialog before its child windows are destroyed, so both lists still
    // exist when their scroll skins are taken off.
    UnSkinWndScrol(&m_tree);
    UnSkinWndScrol(&m_black);
    CDlgUI::OnDestroy();
}

BOOL CDlgClientIpManage::PreTranslateMessage(MSG* msg) {
    if (FilterDialogInput(msg))
        return TRUE;
    return CDlgUI::PreTranslateMessage(msg);
}
