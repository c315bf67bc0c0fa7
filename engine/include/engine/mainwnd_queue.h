// MainWndMsgQueue: the one way worker threads reach the main window. One posting thread hands the
// queued (message, wParam, lParam) triples, in order, to the main window through a sink that the
// window layer fills.
#pragma once

#include "engine/msg_queue.h"
#include "platform/win32/win32.h"

#include <atomic>
#include <cstddef>
#include <string>

struct MainWndMsg {
    DWORD message = 0;
    DWORD wParam = 0;
    LONG lParam = 0;
};
static_assert(sizeof(MainWndMsg) == 12 && offsetof(MainWndMsg, lParam) == 8);

// The exception notice (message 0x482) of a device moved to another address, by an IP-server
// registration or back to where the station last reached it; lParam is the move's number
// (CSysCore::SysDeviceMove).
constexpr DWORD kNoticeDeviceMoved = 21;
// One such move: the camera, the device's serial, the address:port it left and the one it went to;
// `back` when the device answered again where the station last reached it.
struct DeviceMove {
    LONG slot = -1;
    bool back = false;
    std::string camera, serial, from, to;
};
// The exception notice of a recording disk of this station (full, or failing): lParam is the alarm
// kind << 8 | the drive letter (0 when the store named no drive).
constexpr DWORD kNoticeStoreDisk = 22;
// The exception notice (message 0x482) of a server that could not listen on its port, so that remote
// clients cannot reach it; lParam is NoticeServerData(service, port).
constexpr DWORD kNoticeServerNotListening = 23;
enum class ListeningServer : LONG { RemoteAccess = 1, RemoteConfig = 2, Web = 3, IpServer = 4 };
constexpr LONG NoticeServerData(ListeningServer service, int port) {
    return static_cast<LONG>(service) << 16 | (port & 0xFFFF);
}

// An alarm output was switched or reported by its device: wParam the output, lParam 3 on, 1 off.
constexpr DWORD kAlarmOutStateMessage = 1694;

// The main window as the queue sees it: whether it is still a window, and how to post to it.
class IMainWndSink {
public:
    virtual ~IMainWndSink() = default;
    virtual BOOL IsWindowAlive() = 0;
    virtual void Post(DWORD message, DWORD wParam, LONG lParam) = 0;
};

class MainWndMsgQueue : public MsgQueue<MainWndMsg> {
public:
    MainWndMsgQueue() { Alloc(DefaultCapacity); }
    ~MainWndMsgQueue() { Stop(); }

    void SetSink(IMainWndSink* sink) { m_sink = sink; }
    BOOL PostMsg(DWORD message, DWORD wParam, LONG lParam) {
        MainWndMsg msg;
        msg.message = message;
        msg.wParam = wParam;
        msg.lParam = lParam;
        return Push(msg);
    }
    BOOL Start();
    void Stop();

private:
    static DWORD WINAPI PostThread(LPVOID parameter);

    HANDLE m_thread = nullptr;
    std::atomic<IMainWndSink*> m_sink{nullptr};
};
