// CVidmesh23, the wrapper of the outside network video control through which Livara, Replayo and
// Logsift do all device traffic, called by dispatch id. Every member answers "nothing" (FALSE,
// empty text, -1) unless an implementation overrides it: the scripted fake for tests and the real
// client of the device protocol.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace ctl {

class CVidmesh23 {
public:
    // The instance's events: 1 click, 3 (type, handle) exception (type 3: the live stream of that play
    // handle broke, told once per break), 4 (text) record file, 6 (flag) PTZ state. Fired on the
    // caller's thread or a device thread.
    using EventSink = std::function<void(int event, int a, int b, const std::string& text)>;

    virtual ~CVidmesh23() = default;
    void SetEventSink(EventSink sink) { m_events = std::move(sink); }
    // The window the instance draws its picture into (a window of the window layer); null: none.
    virtual bool SetPlayWindow(void* window) { return false; }
    // 1: user id >= 0, negative on failure.
    virtual int Login(const std::string& ip, int port, const std::string& user, const std::string& password) {
        return -1;
    }
    virtual bool Logout() { return false; }                            // 3
    virtual std::string GetDeviceInfo() { return {}; }                 // 4
    virtual std::string SetServerIP(const std::string&) { return {}; } // 5
    virtual bool StopRealPlay() { return false; }                      // 6
    virtual bool StopTalk() { return false; }                          // 7
    virtual bool Cleanup() { return false; }                           // 8
    virtual bool PTZControlStart(int, int) { return false; }           // 10
    virtual bool PTZControlStop(int, int) { return false; }            // 11
    virtual bool PTZGotoPreset(int) { return false; }                  // 13
    virtual std::string GetVideoEffect() { return {}; }                // 14
    virtual bool SetVideoEffect(int, int, int, int) { return false; }  // 15
    virtual bool OpenSound(int) { return false; }                      // 17
    virtual bool CloseSound(int) { return false; }                     // 18
    virtual bool SetVolume(int) { return false; }                      // 19
    // 22: the record-file text of one record type.
    virtual std::string FindRecordFiles(int channel, int type, const std::string& start,
                                        const std::string& end, bool flagA, bool byCard,
                                        const std::string& card) {
        return {};
    }
    virtual bool StartRecord(const std::string& folder) { return false; } // 23
    virtual bool PlayBackByTime(int channel, const std::string& start, const std::string& end) {
        return false;
    }                                             // 25
    virtual bool StopPlayBack() { return false; } // 26
    // Whether a playback by time of the span would find a recording to play, asked before the playing
    // stream is given up for it; false with the error PlayBackByTime would give.
    virtual bool FindsPlayBack(int channel, const std::string& start, const std::string& end) { return true; }
    // Takes the playing stream out of the instance at once, leaving it as StopPlayBack does, without
    // waiting for the stream to end: the call returned ends it, on any thread, and answers what
    // StopPlayBack would have. An instance that cannot let go of a stream stops it here.
    virtual std::function<bool()> DetachPlayBack() {
        const bool stopped = StopPlayBack();
        return [stopped] { return stopped; };
    }
    virtual bool RefreshPlay() { return false; }  // 50: the playback shows its last picture again
    virtual bool StopSaveFile() { return false; } // 27
    virtual bool StopDownload() { return false; } // 28
    virtual int GetDownloadPos() { return -1; }   // 29
    virtual bool PlayBackControl(int code, int value) { return false; }                               // 35
    virtual int GetPlayPos() { return -1; }                                                           // 36
    virtual bool DownloadByFile(const std::string& file, const std::string& folder) { return false; } // 41
    virtual std::string GetChannelName(int channel) { return {}; }                                    // 43
    virtual int GetLastError() { return 0; }                                                          // 44
    virtual std::string GetServerName() { return {}; }                                                // 45
    virtual bool SetDisplayBuffer(int) { return false; }                                              // 46
    virtual bool SetPlayOption(int) { return false; }                                                 // 47
    virtual bool CapturePicture(const std::string& folder, bool) { return false; }                    // 54
    virtual bool StopRecord(int) { return false; }                                                    // 56
    virtual bool SaveFile(const std::string&) { return false; }                                       // 59
    virtual std::string GetPlayTime() { return {}; }                                                  // 62
    virtual int GetRealPlayHandle() { return -1; }                                                    // 63
    virtual std::string GetIPParaConfig() { return {}; }                                              // 65
    virtual bool FetchIPParaConfig() { return false; }                                                // 66
    virtual bool SetAnalogChannel(const std::string&) { return false; }                               // 67
    virtual bool SetDigitChannel(const std::string&) { return false; }                                // 68
    virtual bool StartRealPlay(int channel, int protocol, int stream) { return false; }               // 69
    virtual bool StartTalk(int) { return false; }                                                     // 70
    virtual bool OpenFarconf(const std::string&, int, bool, int, int) { return false; }               // 71
    virtual bool PrepareFarconf(int, int, int) { return false; }                                      // 72
    // 73: the log search text.
    virtual std::string FindLogs(int mode, int major, int minor, const std::string& start,
                                 const std::string& end, bool smart) {
        return {};
    }
    virtual bool DownloadByFileV23(const std::string&, const std::string&, const std::string& folder) {
        return false;
    }                                                       // 76
    virtual void SetPlayWndType(int) {}                     // 79
    virtual std::string GetIPCProtocolPara() { return {}; } // 83
    virtual std::string GetServerIPByIpsolo(const std::string&, const std::string&, const std::string&) {
        return {};
    }                                                                                          // 84
    virtual bool StartZeroChannelPlay(int channel, int protocol, int stream) { return false; } // 90
    virtual bool StopZeroChannelPlay() { return false; }                                       // 91
    virtual std::string GetIPCInfoByBrix() { return {}; }                                      // 97
    virtual bool ShareLogin(const std::string& loginDocument) { return false; }                // 99
    virtual bool SetIPCameraInfo(const std::string&, const std::string&, int, const std::string&) {
        return false;
    }                                                                                 // 100
    virtual void SetPTZSpeed(int) {}                                                  // 101
    virtual bool ShowArrayConfig(const std::string&, int, int, int) { return false; } // 103

protected:
    void Fire(int event, int a, int b, const std::string& text) const {
        if (m_events)
            m_events(event, a, b, text);
    }

private:
    EventSink m_events;
};

// The real client of the device protocol (over the device SDK). Instances of one process that
// share a login (ShareLogin) use the session of the instance that logged in.
std::unique_ptr<CVidmesh23> MakeVidmeshClient();

// A row of the station's own log in the types the log list reads (a device's major and minor types;
// minor 0 where the list has no text for it), and whether its operator is a network user (a remote
// operation) rather than a local one.
struct LogTypes {
    int major = 0, minor = 0;
    bool remote = false;
};
LogTypes StationLogTypes(int major, int minor);

// What the device's remote configuration window is opened with: the logged-in session's station,
// device port and account, and the presentation language (true: English).
struct FarconfLogin {
    std::string address;
    int port = 0;
    std::string user, password;
    bool english = false;
};
// Opens that window as a top-level window of its own that the caller does not wait for: 0 when it
// is open, else the device SDK's error. The host program installs it (it owns the desktop); without
// one the real client answers "not supported".
using FarconfOpener = std::function<int(const FarconfLogin& login)>;
void SetFarconfOpener(FarconfOpener opener);

} // namespace ctl
