// The discovery page of the add-device dialog (template 1166): one row per channel of every device
// that the discovery library reports on the local network and that the station does not have yet;
// the operator checks the rows to add and may give a listed device a new address first (template
// 1189, brix_netparam.h). Reports arrive on the library's thread and are posted to the page; the
// page alone lists them.
#pragma once

#include "config/device/add_camera.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// One device as discovery reported it.
struct BrixDeviceInfo {
    char Serial[64]{};
    char MacAddr[64]{};
    char DevIP[64]{};
    char SubnetMask[64]{};
    LONG DevType = 0;
    LONG ServPort = 0;
    DWORD ChannelNum = 0;
    BYTE IsNew = 0;
};

// The most devices one page keeps: later reports of new serials are left out.
constexpr size_t kMaxDiscoveredDevices = 256;

// A report as the page keeps it: null texts become "(null)", texts are cut to 63 bytes on a
// character boundary, the channel count to 0..kMaxDeviceChannels. False when the address is not a
// dotted unicast address, the mask not a contiguous mask, or the port outside 1..65535.
bool MakeBrixDeviceInfo(const char* serial, const char* mac, const char* address, const char* mask, int type,
                        int port, int channels, BrixDeviceInfo* out);

// The megapixel type codes of discovered devices.
bool IsBrixMegapixelType(LONG type);

// A channel counts as configured when a used network slot's camera has the id serial + channel
// ("%s%d") and that channel index, whatever its address.
bool IsSerialChannelConfigured(const DeviceSlots& slots, int firstNetSlot, const char* serial, LONG channel);

// The entries for the channels of a reported device that are not configured.
std::vector<AddDeviceItem> DiscoveredEntries(const BrixDeviceInfo& device, const std::string& channelWord,
                                             const std::function<bool(LONG channel)>& configured);

// After a device took a new address: every entry with that MAC gets the address, mask and port and
// the name of its channel at the address. Returns the indexes changed.
std::vector<size_t> MoveDeviceEntries(std::vector<AddDeviceItem>& entries, const char* mac,
                                      const char* address, const char* mask, LONG port,
                                      const std::string& channelWord);

// The checked entries grouped by device (serial, or address and port), in row order: one login per
// group tells whether the device is megapixel.
std::vector<std::vector<size_t>> EntriesByDevice(const std::vector<AddDeviceItem>& entries,
                                                 const std::vector<size_t>& checked);

class CDlgAddCam_Auto : public CAddCamPage {
public:
    enum {
        IDD = 1166,
        IDC_USER = 1706,
        IDC_PASSWORD = 1707,
        IDC_NET_PARAM = 1694,
        IDC_LIST = 1692,
        WM_BRIX_DEVICE_FOUND = 10010,
        WM_GATEWAY_READ = WM_USER + 0x531, // lparam: the read's GatewayRead, which the page frees
    };
    CDlgAddCam_Auto();
    ~CDlgAddCam_Auto() override;

    // The entries of the checked rows, after the user name check, the empty-password question and one
    // login per device for the megapixel test.
    BOOL GetCheckedDevices(std::vector<AddDeviceItem>& out);
    // Reads the selected device's gateway on a worker, then opens the network-parameter dialog.
    afx_msg void OnBtnNetParam();
    BOOL IsReadingGateway() const;

    // The library's report (arguments as the discovery library passes them).
    static void BrixFoundCallback(const char* name, const char* serial, const char* mac, const char* address,
                                  const char* mask, int type, int port, int channels, int number,
                                  const char* version, const char* text, const char* from, int reserved);

    // Logs in and tells the device type (-1 when the login failed). Tests replace it.
    static int (*s_pfnDeviceType)(const char* address, LONG port, const char* user, const char* password);
    // Reads the gateway text of the device (empty when it could not). Tests replace it.
    static std::string (*s_pfnReadGateway)(const char* address, LONG port, const char* user,
                                           const char* password);
    // Runs the network-parameter dialog. Tests replace it.
    static INT_PTR (*s_pfnRunNetParam)(class CDlgBrixNetParam& dialog);
    // Starts and stops discovery. Tests replace them.
    static int (*s_pfnStart)(void (*)(const char*, const char*, const char*, const char*, const char*, int,
                                      int, int, int, const char*, const char*, const char*, int));
    static void (*s_pfnStop)();

    size_t DeviceCount();

protected:
    BOOL OnInitDialog() override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    afx_msg void OnDestroy();
    afx_msg LRESULT OnDeviceFound(WPARAM, LPARAM);
    afx_msg LRESULT OnGatewayRead(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    void ShowRow(int row);
    // The user name check and the empty-password question; FALSE to stop.
    BOOL CheckCredentials();
    void ClearDevices();

    std::mutex m_csDevice; // the map, between the library's thread and the page
    std::map<std::string, BrixDeviceInfo> m_mapDevice;
    std::vector<std::string> m_arrSerial; // the map's keys in the order of the reports
    std::atomic<BOOL> m_bClosing{FALSE};
    CButtonST m_btnNetParam;
    struct GatewayRead;
    std::thread m_gatewayThread;
};

// The discovery page that exists, for the library's report (null when none).
extern CDlgAddCam_Auto* g_pDlgAddCamAuto;
