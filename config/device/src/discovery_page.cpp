/*
 * Lists devices that the discovery library reports and lets the user change a device's network
 * settings or pick channels to add. A report arrives on the library's thread, is checked and
 * stored under a lock, and a posted message then makes the page's own thread build the rows. Each
 * row's item data is an index into m_arrDevice, so rows and entries are joined through it and not
 * by row number. Reading a gateway runs on a second worker, which hands its result back by posted
 * message. Closing must stop the library, join the worker and drain its messages before the page
 * is unregistered and its lists are cleared.
 */
#include "config/device/discovery_page.h"

#include "config/device/brix_netparam.h"
#include "page_kit.h"
#include "config/system/cfg_rules.h"
#include "config/system/dialog_kit.h"
#include "engine/app_object.h"

#include "sdk/ombra/ombra_sdk.h"
#include "sdk/scoutra/scoutra.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// The page that receives the reports, set by the constructor and cleared when that page is
// destroyed. While it is null, reports are dropped.
CDlgAddCam_Auto* g_pDlgAddCamAuto = nullptr;

namespace {

// Guards g_pDlgAddCamAuto between the library's thread and the page's life.
std::mutex g_pageLock;

void PutText(char* field, size_t size, const char* text) {
    // A null text from the library is stored as "(null)". The copy leaves at least one byte of the
    // zeroed field as terminator.
    const std::string fitted = CfgFitText(text ? text : "(null)", size);
    std::memset(field, 0, size);
    std::memcpy(field, fitted.data(), std::min(fitted.size(), size - 1));
}

bool ParseAddress(const char* text, DWORD* value) {
    // The null test comes first because building a std::string from a null pointer is undefined.
    return text && ParseDottedAddress(text, value);
}

// Logs in just to learn the device type and logs out at once. A failed login gives -1, which
// IsMegapixelType answers with false.
int DeviceTypeBySdk(const char* address, LONG port, const char* user, const char* password) {
    OMBRA_DEVICE_INFO info{};
    const int32_t login = OMBRA_Login(address, static_cast<uint16_t>(port & 0xFFFF), user, password, &info);
    if (login < 0)
        return -1;
    OMBRA_Logout(login);
    return info.deviceType;
}

std::string GatewayBySdk(const char* address, LONG port, const char* user, const char* password) {
    return ReadDeviceGateway(address, static_cast<WORD>(port & 0xFFFF), user, password);
}

INT_PTR RunNetParam(CDlgBrixNetParam& dialog) {
    return dialog.DoModal();
}

// Gives 0 for a null or malformed text, since the parser writes its result on success alone;
// OnGatewayRead takes 0 as no address.
DWORD HostOrder(const char* text) {
    DWORD value = 0;
    ParseAddress(text, &value);
    return value;
}

} // namespace

// ---- rules ----

bool MakeBrixDeviceInfo(const char* serial, const char* mac, const char* address, const char* mask, int type,
                        int port, int channels, BrixDeviceInfo* out) {
    DWORD ip = 0, m = 0;
    if (!ParseAddress(address, &ip) || !ParseAddress(mask, &m) || port <= 0 || port > 65535)
        return false;
    const DWORD inverted = ~m;
    // Refuses a first byte of 0 or from 224 up, and a mask whose one bits are not contiguous. For
    // mask 0xFFFFFF00 the inverse 0xFF and 0x100 share no bit, so it passes; for 0xFF00FF00 the
    // inverse 0x00FF00FF and 0x00FF0100 do, so it fails. Mask 0 needs its own test, because its
    // inverse plus one wraps to 0 and would pass.
    if (ip == 0 || (ip >> 24) == 0 || (ip >> 24) >= 224 || m == 0 || (inverted & (inverted + 1)) != 0)
        return false;
    // Built in a local record, so *out is left alone when the checks above fail.
    BrixDeviceInfo info;
    PutText(info.Serial, sizeof info.Serial, serial);
    PutText(info.MacAddr, sizeof info.MacAddr, mac);
    PutText(info.DevIP, sizeof info.DevIP, address);
    PutText(info.SubnetMask, sizeof info.SubnetMask, mask);
    info.DevType = type;
    info.ServPort = port;
    info.ChannelNum = static_cast<DWORD>(std::clamp(channels, 0, kMaxDeviceChannels));
    *out = info;
    return true;
}

// Both ends of a pair belong to the range, so 4122 and 4125 match while 4121 does not. These are
// types from discovery reports; the types a login returns are tested by IsMegapixelType.
bool IsBrixMegapixelType(LONG type) {
    static const std::pair<LONG, LONG> kRanges[] = {
        {4098, 4098},   {4122, 4125},   {36864, 36868}, {36870, 36875},
        {37380, 37385}, {37390, 37393}, {37395, 37395}, {37397, 37398},
    };
    for (const auto& [low, high] : kRanges)
        if (type >= low && type <= high)
            return true;
    return false;
}

// Looks a channel up by serial instead of address, so it is still recognised after the device has
// moved to another address.
bool IsSerialChannelConfigured(const DeviceSlots& slots, int firstNetSlot, const char* serial, LONG channel) {
    char id[80];
    // The channel is appended from zero without padding, unlike in the displayed name. Serial "X1"
    // with channel 1 and serial "X" with channel 11 both give "X11", which is why the channel
    // index is compared as well.
    std::snprintf(id, sizeof id, "%s%d", serial, static_cast<int>(channel));
    for (size_t i = static_cast<size_t>(std::max(0, firstNetSlot)); i < slots.size(); ++i) {
        const NvrDevRecord& s = slots[i];
        if (s.IsUsed && !s.IsLocal && s.Camera.CameraIndex == channel &&
            !std::strncmp(s.Camera.cCameraID, id, sizeof s.Camera.cCameraID))
            return true;
    }
    return false;
}

std::vector<AddDeviceItem> DiscoveredEntries(const BrixDeviceInfo& device, const std::string& channelWord,
                                             const std::function<bool(LONG channel)>& configured) {
    std::vector<AddDeviceItem> entries;
    const LONG count = static_cast<LONG>(std::min<DWORD>(device.ChannelNum, kMaxDeviceChannels));
    for (LONG c = 0; c < count; ++c) {
        if (configured(c))
            continue;
        AddDeviceItem item;
        PutText(item.CameraName, sizeof item.CameraName,
                DeviceChannelName(device.DevIP, c, channelWord).c_str());
        PutText(item.Serial, sizeof item.Serial, device.Serial);
        PutText(item.MacAddr, sizeof item.MacAddr, device.MacAddr);
        PutText(item.DevIP, sizeof item.DevIP, device.DevIP);
        PutText(item.SubnetMask, sizeof item.SubnetMask, device.SubnetMask);
        item.ServPort = device.ServPort;
        item.CameraIndex = c;
        item.IsOnline = 1;
        // A first estimate from the reported type; GetCheckedDevices may still raise it to 1 after
        // a login.
        item.IsMegapixel = IsBrixMegapixelType(device.DevType) ? 1 : 0;
        entries.push_back(item);
    }
    return entries;
}

// Finds a device's entries by MAC address, which stays the same when address, mask and port
// change. The indexes returned tell the caller which rows to redraw.
std::vector<size_t> MoveDeviceEntries(std::vector<AddDeviceItem>& entries, const char* mac,
                                      const char* address, const char* mask, LONG port,
                                      const std::string& channelWord) {
    std::vector<size_t> moved;
    for (size_t i = 0; i < entries.size(); ++i) {
        AddDeviceItem& item = entries[i];
        if (std::strncmp(item.MacAddr, mac, sizeof item.MacAddr) != 0)
            continue;
        PutText(item.DevIP, sizeof item.DevIP, address);
        PutText(item.SubnetMask, sizeof item.SubnetMask, mask);
        item.ServPort = port;
        // The channel name contains the address, so it has to be rebuilt along with it.
        PutText(item.CameraName, sizeof item.CameraName,
                DeviceChannelName(address, item.CameraIndex, channelWord).c_str());
        moved.push_back(i);
    }
    return moved;
}

// Groups the checked indexes by device, in order of first appearance. Each group holds at least
// one index, so callers may take its front; the indexes passed in must be valid for entries.
std::vector<std::vector<size_t>> EntriesByDevice(const std::vector<AddDeviceItem>& entries,
                                                 const std::vector<size_t>& checked) {
    std::vector<std::vector<size_t>> groups;
    std::vector<std::string> keys;
    for (size_t index : checked) {
        const AddDeviceItem& item = entries[index];
        // A device without a serial is told apart by address and port.
        const std::string key = item.Serial[0]
                                    ? std::string(item.Serial)
                                    : std::string(item.DevIP) + ":" + std::to_string(item.ServPort);
        const auto at = std::find(keys.begin(), keys.end(), key);
        if (at == keys.end()) {
            keys.push_back(key);
            groups.push_back({index});
        } else {
            groups[size_t(at - keys.begin())].push_back(index);
        }
    }
    return groups;
}

// ---- the page ----

int (*CDlgAddCam_Auto::s_pfnDeviceType)(const char*, LONG, const char*, const char*) = &DeviceTypeBySdk;
// Device, dialog and library calls go through these static pointers, so a replacement can be set
// without changing the page's code.
std::string (*CDlgAddCam_Auto::s_pfnReadGateway)(const char*, LONG, const char*, const char*) = &GatewayBySdk;
INT_PTR (*CDlgAddCam_Auto::s_pfnRunNetParam)(CDlgBrixNetParam&) = &RunNetParam;
int (*CDlgAddCam_Auto::s_pfnStart)(void (*)(const char*, const char*, const char*, const char*, const char*,
                                            int, int, int, int, const char*, const char*, const char*,
                                            int)) = &BRIX_Start;
void (*CDlgAddCam_Auto::s_pfnStop)() = &BRIX_Stop;

// Both custom messages are posted by other threads, so their handlers can use the list and the
// button on the page's own thread.
BEGIN_MESSAGE_MAP(CDlgAddCam_Auto, CAddCamPage)
ON_BN_CLICKED(CDlgAddCam_Auto::IDC_NET_PARAM, OnBtnNetParam)
ON_WM_DESTROY()
ON_MESSAGE(CDlgAddCam_Auto::WM_BRIX_DEVICE_FOUND, OnDeviceFound)
ON_MESSAGE(CDlgAddCam_Auto::WM_GATEWAY_READ, OnGatewayRead)
END_MESSAGE_MAP()

CDlgAddCam_Auto::CDlgAddCam_Auto() : CAddCamPage(IDD, IDC_LIST, IDC_USER, IDC_PASSWORD) {
    // The page is registered before its window exists, which is why the callback also tests
    // m_hWnd.
    std::lock_guard guard(g_pageLock);
    g_pDlgAddCamAuto = this;
}

CDlgAddCam_Auto::~CDlgAddCam_Auto() {
    // Destroying a std::thread that is still joinable would end the program.
    if (m_gatewayThread.joinable())
        m_gatewayThread.join();
    std::lock_guard guard(g_pageLock);
    // A page constructed later may have taken the pointer over, and it must stay registered.
    if (g_pDlgAddCamAuto == this)
        g_pDlgAddCamAuto = nullptr;
}

BOOL CDlgAddCam_Auto::OnInitDialog() {
    CDialog::OnInitDialog();
    InitPage();
    // The fourth column holds the device's subnet mask.
    m_listChannel.DeleteColumn(3);
    m_listChannel.InsertColumn(3, SystemText(1257), LVCFMT_LEFT, 120);
    m_btnNetParam.SubclassDlgItem(IDC_NET_PARAM, this);
    SkinDialogButton(m_btnNetParam);
    m_btnNetParam.EnableWindow(FALSE);
    // Started last, when list and button are ready, because from here on reports may come in on
    // the library's thread.
    s_pfnStart(&CDlgAddCam_Auto::BrixFoundCallback);
    return TRUE;
}

void CDlgAddCam_Auto::BrixFoundCallback(const char*, const char* serial, const char* mac, const char* address,
                                        const char* mask, int type, int port, int channels, int, const char*,
                                        const char*, const char*, int) {
    if (theApp.m_sys.m_Quitting.load())
        return;
    BrixDeviceInfo info;
    if (!MakeBrixDeviceInfo(serial, mac, address, mask, type, port, channels, &info))
        return;
    // Held until the message is posted, so the page cannot be destroyed meanwhile: its destructor
    // takes the same lock. The order is g_pageLock first, then m_csDevice.
    std::lock_guard guard(g_pageLock);
    CDlgAddCam_Auto* page = g_pDlgAddCamAuto;
    if (!page || page->m_bClosing.load() || !page->m_hWnd)
        return;
    {
        std::lock_guard device(page->m_csDevice);
        // The first report of a serial wins, and repeats are dropped even if their address
        // differs. The size limit keeps the map from growing without bound.
        if (page->m_mapDevice.count(info.Serial) || page->m_mapDevice.size() >= kMaxDiscoveredDevices)
            return;
        info.IsNew = 1;
        page->m_mapDevice.emplace(info.Serial, info);
        page->m_arrSerial.push_back(info.Serial);
    }
    // Posted, never sent: the page's thread may be inside BRIX_Stop, waiting for this thread.
    page->PostMessage(WM_BRIX_DEVICE_FOUND, 0, 0);
}

// One message handles all devices still marked new, so later messages from the same burst may find
// nothing to do.
LRESULT CDlgAddCam_Auto::OnDeviceFound(WPARAM, LPARAM) {
    const std::string word(SystemText(2701));
    const DeviceSlots slots = CopyDeviceSlots();
    // Taken after the slots are copied; while it is held, the library's thread waits before
    // storing another device.
    std::lock_guard guard(m_csDevice);
    const int rowsBefore = m_listChannel.GetItemCount();
    for (const std::string& serial : m_arrSerial) {
        if (m_bClosing.load())
            break;
        BrixDeviceInfo& device = m_mapDevice[serial];
        if (!device.IsNew)
            continue;
        // Cleared even if all channels turn out to be configured, so such a device is not looked
        // at again.
        device.IsNew = 0;
        const std::string key = serial;
        for (const AddDeviceItem& item : DiscoveredEntries(device, word, [&](LONG channel) {
                 return IsSerialChannelConfigured(slots, theApp.m_FirstNetSlot, key.c_str(), channel);
             })) {
            m_arrDevice.push_back(item);
            const size_t index = m_arrDevice.size() - 1;
            const int row = m_listChannel.InsertItem(m_listChannel.GetItemCount(), item.CameraName);
            // The index stays valid while m_arrDevice grows at its end.
            m_listChannel.SetItemData(row, index);
            ShowRow(row);
        }
    }
    if (m_listChannel.GetItemCount() != rowsBefore)
        std::fprintf(stderr, "Tavo-2000: discovery: %d channels listed\n", m_listChannel.GetItemCount());
    return 0;
}

void CDlgAddCam_Auto::ShowRow(int row) {
    // The index is checked because ClearDevices can empty m_arrDevice while rows still carry old
    // indexes.
    const size_t index = m_listChannel.GetItemData(row);
    if (index >= m_arrDevice.size())
        return;
    const AddDeviceItem& item = m_arrDevice[index];
    CString port;
    port.Format("%d", static_cast<int>(item.ServPort));
    m_listChannel.SetItemText(row, 0, item.CameraName);
    m_listChannel.SetItemText(row, 1, item.DevIP);
    m_listChannel.SetItemText(row, 2, port);
    m_listChannel.SetItemText(row, 3, item.SubnetMask);
}

size_t CDlgAddCam_Auto::DeviceCount() {
    std::lock_guard guard(m_csDevice);
    return m_mapDevice.size();
}

BOOL CDlgAddCam_Auto::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // The window test matters while the page is being set up, when the list may send notices
    // before the button is attached.
    if (ListNotice(lParam, IDC_LIST) == 1 && m_btnNetParam.m_hWnd)
        m_btnNetParam.EnableWindow(m_listChannel.GetSelectedCount() == 1);
    return CDialog::OnNotify(wParam, lParam, result);
}

// A user name is required, while an empty password passes once the user confirms it.
BOOL CDlgAddCam_Auto::CheckCredentials() {
    if (UserName().IsEmpty()) {
        AfxMessageBox(SystemText(3506), MB_OK | 0x80000);
        if (CWnd* user = GetDlgItem(IDC_USER))
            user->SetFocus();
        return FALSE;
    }
    if (Password().IsEmpty() &&
        AfxMessageBox(SystemText(1778), MB_YESNO | MB_ICONQUESTION | 0x80000) != IDYES)
        return FALSE;
    return TRUE;
}

// What the gateway read on the worker gives back to the page.
struct CDlgAddCam_Auto::GatewayRead {
    // The entry is a copy, so the worker does not touch m_arrDevice, which may grow while the
    // login waits.
    AddDeviceItem entry;
    std::string user, password, gateway;
};

void CDlgAddCam_Auto::OnBtnNetParam() {
    const int row = m_listChannel.GetNextItem(-1, LVNI_SELECTED);
    // A joinable thread also serves as the busy mark. It is needed beside the disabled button,
    // because a selection change can enable the button again during a read.
    if (row < 0 || m_gatewayThread.joinable())
        return;
    const size_t index = m_listChannel.GetItemData(row);
    if (index >= m_arrDevice.size() || !CheckCredentials())
        return;
    auto read = std::make_unique<GatewayRead>();
    read->entry = m_arrDevice[index];
    read->user = std::string(UserName());
    read->password = std::string(Password());
    // The login may wait for the SDK's connection time-out: it runs on a worker, and the dialog opens
    // when its answer is posted back.
    m_btnNetParam.EnableWindow(FALSE);
    // The worker gets the window handle and not the page object, so it does not use the page's
    // members.
    const HWND page = m_hWnd;
    m_gatewayThread = std::thread([page, read = std::move(read)]() mutable {
        read->gateway = s_pfnReadGateway(read->entry.DevIP, read->entry.ServPort, read->user.c_str(),
                                         read->password.c_str());
        // Ownership travels in the message: OnGatewayRead or the drain in OnDestroy frees the
        // result. If posting fails, nobody else will, so the worker deletes it.
        GatewayRead* result = read.release();
        if (!::PostMessage(page, WM_GATEWAY_READ, 0, reinterpret_cast<LPARAM>(result)))
            delete result;
    });
}

LRESULT CDlgAddCam_Auto::OnGatewayRead(WPARAM, LPARAM lParam) {
    // Takes ownership before anything else, so each return below frees the result.
    std::unique_ptr<GatewayRead> read(reinterpret_cast<GatewayRead*>(lParam));
    // The worker has already posted its answer, so the wait is short. The join also clears the
    // busy mark and allows the next read.
    if (m_gatewayThread.joinable())
        m_gatewayThread.join();
    m_btnNetParam.EnableWindow(m_listChannel.GetSelectedCount() == 1);
    if (m_bClosing.load())
        return 0;
    // Refers to the copy inside read, so it stays valid if the dialog's message loop lets
    // OnDeviceFound add to m_arrDevice.
    const AddDeviceItem& entry = read->entry;
    CDlgBrixNetParam dialog(this);
    dialog.m_strIP = entry.DevIP;
    dialog.m_dwIP = HostOrder(entry.DevIP);
    dialog.m_dwPort = static_cast<DWORD>(entry.ServPort);
    dialog.m_strMask = entry.SubnetMask;
    dialog.m_dwMask = HostOrder(entry.SubnetMask);
    std::snprintf(dialog.m_szUserName, sizeof dialog.m_szUserName, "%s", read->user.c_str());
    std::snprintf(dialog.m_szPassword, sizeof dialog.m_szPassword, "%s", read->password.c_str());
    std::snprintf(dialog.m_szMac, sizeof dialog.m_szMac, "%s", entry.MacAddr);
    // The addresses the device may not take: those of the other discovered and configured devices.
    const DWORD own = dialog.m_dwIP;
    // Leaves out unreadable addresses, which parse to 0, and the device's own current address.
    auto hold = [&](const char* address) {
        const DWORD held = HostOrder(address);
        if (held != 0 && held != own)
            dialog.m_heldAddresses.push_back(held);
    };
    // Channels of one device share a MAC address, so they are not held against each other.
    for (const AddDeviceItem& other : m_arrDevice)
        if (std::strcmp(other.MacAddr, entry.MacAddr) != 0)
            hold(other.DevIP);
    for (int slot = 0; slot < MAX_DEV_SLOTS; ++slot) {
        const NvrDevRecord configured = ConfigOwner().Device(slot);
        // A channel of this very device, configured under another address, may be joined there.
        char id[80];
        std::snprintf(id, sizeof id, "%s%d", entry.Serial, static_cast<int>(configured.Camera.CameraIndex));
        // An empty serial would match on the channel number alone, so it counts as no match.
        const bool same = entry.Serial[0] &&
                          !std::strncmp(configured.Camera.cCameraID, id, sizeof configured.Camera.cCameraID);
        if (configured.IsUsed && !configured.IsLocal && !same)
            hold(configured.DevIP);
    }
    // If the gateway could not be read or parsed, the dialog opens with its gateway fields as they
    // were constructed.
    DWORD gatewayValue = 0;
    if (!read->gateway.empty() && ParseDottedAddress(read->gateway, &gatewayValue)) {
        dialog.m_strGateway = read->gateway.c_str();
        dialog.m_dwGateway = gatewayValue;
    }
    // Entries move just when the dialog ended with OK and also reports that the parameters were
    // set.
    if (s_pfnRunNetParam(dialog) != IDOK || !dialog.m_bParamSet)
        return 0;
    const std::vector<size_t> moved =
        MoveDeviceEntries(m_arrDevice, entry.MacAddr, dialog.m_strIP, dialog.m_strMask,
                          static_cast<LONG>(dialog.m_dwPort), std::string(SystemText(2701)));
    for (int r = 0; r < m_listChannel.GetItemCount(); ++r)
        if (std::find(moved.begin(), moved.end(), m_listChannel.GetItemData(r)) != moved.end())
            ShowRow(r);
    std::fprintf(stderr, "Tavo-2000: discovery: %zu channels moved to %s:%u\n", moved.size(),
                 static_cast<const char*>(dialog.m_strIP), static_cast<unsigned>(dialog.m_dwPort));
    return 0;
}

// Stays true from the click until the posted answer is handled or the page is destroyed, even if
// the worker itself has already finished.
BOOL CDlgAddCam_Auto::IsReadingGateway() const {
    return m_gatewayThread.joinable();
}

// Appends to out without clearing it. FALSE means the credentials were missing or declined, and
// out is then unchanged.
BOOL CDlgAddCam_Auto::GetCheckedDevices(std::vector<AddDeviceItem>& out) {
    if (!CheckCredentials())
        return FALSE;
    std::vector<size_t> checked;
    for (int row = 0; row < m_listChannel.GetItemCount(); ++row) {
        const size_t index = m_listChannel.GetItemData(row);
        if (m_listChannel.GetCheck(row) && index < m_arrDevice.size())
            checked.push_back(index);
    }
    const CString user = UserName(), password = Password();
    // One login per device, to the address shown, tells whether it is a megapixel device.
    for (const std::vector<size_t>& device : EntriesByDevice(m_arrDevice, checked)) {
        const AddDeviceItem& first = m_arrDevice[device.front()];
        // Devices already known as megapixel are skipped, which saves a login that would hold up
        // the page's thread.
        if (std::all_of(device.begin(), device.end(),
                        [&](size_t i) { return m_arrDevice[i].IsMegapixel != 0; }))
            continue;
        // The answer for the first entry goes to the whole group. A failed login leaves the marks
        // as they were.
        if (IsMegapixelType(s_pfnDeviceType(first.DevIP, first.ServPort, user, password)))
            for (size_t i : device)
                m_arrDevice[i].IsMegapixel = 1;
    }
    // Copied after the logins, so the entries carry the final megapixel marks.
    for (size_t index : checked)
        out.push_back(m_arrDevice[index]);
    return TRUE;
}

// Emptying the map also lets a serial be accepted again if it is reported later.
void CDlgAddCam_Auto::ClearDevices() {
    std::lock_guard guard(m_csDevice);
    m_mapDevice.clear();
    m_arrSerial.clear();
    m_arrDevice.clear();
}

void CDlgAddCam_Auto::OnDestroy() {
    // Set first, so a report under way gives up at its next check and OnDeviceFound leaves its
    // loop.
    m_bClosing = TRUE;
    // No report reaches the page after this: the library's thread has ended, and it never waits for
    // this thread.
    s_pfnStop();
    // A gateway read under way ends with its login; its answer is dropped.
    if (m_gatewayThread.joinable())
        m_gatewayThread.join();
    // With the worker joined no further answer can be posted, so this loop frees any result still
    // in the queue, which would otherwise leak with the window.
    MSG msg;
    while (::PeekMessage(&msg, m_hWnd, WM_GATEWAY_READ, WM_GATEWAY_READ, PM_REMOVE))
        delete reinterpret_cast<GatewayRead*>(msg.lParam);
    {
        std::lock_guard guard(g_pageLock);
        if (g_pDlgAddCamAuto == this)
            g_pDlgAddCamAuto = nullptr;
    }
    CAddCamPage::OnDestroy();
    ClearDevices();
}
