/*
 * Simulates the device client for callers of CVidmesh23. Each FakeVidmesh refers to one
 * FakeDevice, which holds the prepared answers, the log of calls and the lock, so several
 * instances can share a device and its state. Most methods log their name and arguments and then
 * return success or a prepared answer. Streams end through FakeDevice::EndStream, which can be
 * held back until ReleaseStreams is called.
 */
#include "controls/shared/fake_vidmesh.h"

namespace ctl {

namespace {

std::string B(bool v) {
    return v ? "1" : "0";
}

// Keeps only a reference to the device, which must therefore outlive the instance.
class FakeVidmesh : public CVidmesh23 {
public:
    explicit FakeVidmesh(FakeDevice& d) : m_d(d) {}

    int Login(const std::string& ip, int port, const std::string& user,
              const std::string& password) override {
        // The log entry carries address, port and user but leaves the password out.
        Record("Login(" + ip + "," + std::to_string(port) + "," + user + ")");
        // Record has released the device lock by now. The methods here log first and lock
        // afterwards, so the two locks never nest.
        std::lock_guard lk(m_d.lock);
        return m_d.loginResult;
    }
    bool Logout() override {
        Record("Logout()");
        std::lock_guard lk(m_d.lock);
        return m_d.logoutResult;
    }
    // These getters go through Get, which does not log, so they leave no trace in Calls.
    std::string GetDeviceInfo() override { return Get(&FakeDevice::deviceInfo); }
    std::string GetIPParaConfig() override { return Get(&FakeDevice::ipConfig); }
    std::string GetServerName() override { return Get(&FakeDevice::serverName); }
    std::string GetVideoEffect() override { return Get(&FakeDevice::videoEffect); }
    bool FetchIPParaConfig() override {
        Record("FetchIPParaConfig()");
        std::lock_guard lk(m_d.lock);
        return m_d.fetchIpConfig;
    }
    int GetLastError() override {
        std::lock_guard lk(m_d.lock);
        return m_d.lastError;
    }
    // A channel without a prepared name gives an empty string. The query is not logged.
    std::string GetChannelName(int channel) override {
        std::lock_guard lk(m_d.lock);
        auto n = m_d.channelNames.find(channel);
        return n == m_d.channelNames.end() ? std::string() : n->second;
    }
    bool ShareLogin(const std::string& document) override {
        // Only the method name is logged, without the document.
        Record("ShareLogin");
        m_shared = document;
        return true;
    }
    bool StartRealPlay(int channel, int protocol, int stream) override {
        return Start("StartRealPlay", channel, protocol, stream);
    }
    bool StartZeroChannelPlay(int channel, int protocol, int stream) override {
        return Start("StartZeroChannelPlay", channel, protocol, stream);
    }
    // Both stop methods clear the same handle, since an instance keeps one handle for real and
    // zero channel play alike.
    bool StopRealPlay() override {
        Record("StopRealPlay()");
        m_handle = -1;
        return true;
    }
    bool StopZeroChannelPlay() override {
        Record("StopZeroChannelPlay()");
        m_handle = -1;
        return true;
    }
    // Is -1 until a start succeeds and again after a stop.
    int GetRealPlayHandle() override { return m_handle; }
    bool SetDisplayBuffer(int n) override { return Note("SetDisplayBuffer(" + std::to_string(n) + ")"); }
    bool SetPlayOption(int n) override { return Note("SetPlayOption(" + std::to_string(n) + ")"); }
    bool StartRecord(const std::string& folder) override { return Note("StartRecord(" + folder + ")"); }
    bool StopRecord(int flag) override {
        Record("StopRecord(" + std::to_string(flag) + ")");
        std::lock_guard lk(m_d.lock);
        return m_d.stopRecordResult;
    }
    bool CapturePicture(const std::string& folder, bool b) override {
        return Note("CapturePicture(" + folder + "," + B(b) + ")");
    }
    bool PTZControlStart(int a, int b) override {
        return Note("PTZControlStart(" + std::to_string(a) + "," + std::to_string(b) + ")");
    }
    bool PTZControlStop(int a, int b) override {
        return Note("PTZControlStop(" + std::to_string(a) + "," + std::to_string(b) + ")");
    }
    bool PTZGotoPreset(int p) override { return Note("PTZGotoPreset(" + std::to_string(p) + ")"); }
    // The interface returns nothing here, so the result of Note is dropped.
    void SetPlayWndType(int t) override { Note("SetPlayWndType(" + std::to_string(t) + ")"); }
    void SetPTZSpeed(int s) override { Note("SetPTZSpeed(" + std::to_string(s) + ")"); }
    bool StartTalk(int c) override { return Note("StartTalk(" + std::to_string(c) + ")"); }
    bool StopTalk() override { return Note("StopTalk()"); }
    bool Cleanup() override { return Note("Cleanup()"); }
    std::string FindRecordFiles(int channel, int type, const std::string& start, const std::string& end,
                                bool flagA, bool byCard, const std::string& card) override {
        // The log entry lists the arguments in order, with flags as 1 or 0, for example
        // "FindRecordFiles(1,0,<start>,<end>,0,0,)" when the card is empty.
        Record("FindRecordFiles(" + std::to_string(channel) + "," + std::to_string(type) + "," + start + "," +
               end + "," + B(flagA) + "," + B(byCard) + "," + card + ")");
        std::lock_guard lk(m_d.lock);
        // The answer depends on the type alone. Channel, times and card show up only in the log.
        auto a = m_d.recordAnswers.find(type);
        return a == m_d.recordAnswers.end() ? std::string() : a->second;
    }
    std::string FindLogs(int mode, int major, int minor, const std::string& start, const std::string& end,
                         bool smart) override {
        Record("FindLogs(" + std::to_string(mode) + "," + std::to_string(major) + "," +
               std::to_string(minor) + "," + start + "," + end + "," + B(smart) + ")");
        return Get(&FakeDevice::logAnswer);
    }
    bool DownloadByFile(const std::string& file, const std::string& folder) override {
        return Note("DownloadByFile(" + file + "," + folder + ")");
    }
    bool DownloadByFileV23(const std::string& a, const std::string& b, const std::string& folder) override {
        return Note("DownloadByFileV23(" + a + "," + b + "," + folder + ")");
    }
    // A fixed position, neither logged nor dependent on a download having been started.
    int GetDownloadPos() override { return 100; }
    std::string GetPlayTime() override { return Get(&FakeDevice::playTime); }
    bool StopDownload() override { return Note("StopDownload()"); }
    bool StopPlayBack() override {
        Record("StopPlayBack()");
        // Blocks the calling thread while the device holds its streams.
        m_d.EndStream();
        return true;
    }
    // Hands the ending of the stream to the caller, who may run it later or on another thread.
    // Detaching itself does not wait.
    std::function<bool()> DetachPlayBack() override {
        Record("DetachPlayBack()");
        // The function captures the device and not `this`, so it stays valid after the instance is
        // destroyed, though not after the device is.
        FakeDevice* device = &m_d;
        return [device] {
            device->EndStream();
            return true;
        };
    }
    bool RefreshPlay() override { return Note("RefreshPlay()"); }
    bool SaveFile(const std::string& path) override { return Note("SaveFile(" + path + ")"); }
    bool StopSaveFile() override { return Note("StopSaveFile()"); }
    bool OpenSound(int flag) override { return Note("OpenSound(" + std::to_string(flag) + ")"); }
    bool CloseSound(int flag) override { return Note("CloseSound(" + std::to_string(flag) + ")"); }
    bool SetVolume(int level) override { return Note("SetVolume(" + std::to_string(level) + ")"); }
    bool PlayBackControl(int code, int value) override {
        return Note("PlayBackControl(" + std::to_string(code) + "," + std::to_string(value) + ")");
    }
    bool PlayBackByTime(int channel, const std::string& start, const std::string& end) override {
        return Note("PlayBackByTime(" + std::to_string(channel) + "," + start + "," + end + ")");
    }
    bool FindsPlayBack(int channel, const std::string& start, const std::string& end) override {
        Record("FindsPlayBack(" + std::to_string(channel) + "," + start + "," + end + ")");
        std::lock_guard lk(m_d.lock);
        // A start time listed as unplayable fails and leaves its error code on the device, where
        // GetLastError reads it. A later success does not reset that code.
        if (!m_d.unplayableStarts.count(start))
            return true;
        m_d.lastError = 35;
        return false;
    }

private:
    // Takes a pointer to member so that one function can copy any string field of the device under
    // its lock.
    std::string Get(std::string FakeDevice::*field) {
        std::lock_guard lk(m_d.lock);
        return m_d.*field;
    }
    bool Note(const std::string& call) {
        Record(call);
        return true;
    }
    bool Start(const char* what, int channel, int protocol, int stream) {
        Record(std::string(what) + "(" + std::to_string(channel) + "," + std::to_string(protocol) + "," +
               std::to_string(stream) + ")");
        // A refused channel leaves m_handle as it was. Otherwise the number comes from the
        // device's counter, so instances that share a device get different handles.
        std::lock_guard lk(m_d.lock);
        if (m_d.refusedChannels.count(channel))
            return false;
        m_handle = m_d.nextHandle++;
        return true;
    }

    FakeDevice& m_d;
    // The instance, like the device client it stands for, serves one thread at a time: every call
    // counts itself in a plain field, so that ThreadSanitizer sees two threads in it at once.
    void Record(const std::string& call) {
        ++m_uses;
        m_d.Record(call);
    }
    int m_uses = 0;
    int m_handle = -1;
    std::string m_shared;
};

} // namespace

std::unique_ptr<CVidmesh23> FakeDevice::MakeInstance() {
    return std::make_unique<FakeVidmesh>(*this);
}

// Lets waiting EndStream calls go on. The flag changes under the lock, so a waiter cannot miss it
// between its test and its sleep; notifying after the unlock spares woken threads a wait for the
// lock.
void FakeDevice::ReleaseStreams() {
    {
        std::lock_guard lk(lock);
        holdStreams = false;
    }
    streamsReleased.notify_all();
}

void FakeDevice::EndStream() {
    std::unique_lock lk(lock);
    // The predicate is tested before the first sleep, so with streams not held this returns at
    // once. It also covers spurious wakeups.
    streamsReleased.wait(lk, [this] { return !holdStreams; });
    ++streamsEnded;
}

void FakeDevice::Record(const std::string& call) {
    std::lock_guard lk(lock);
    calls.push_back(call);
}

// Returns copies in call order, so the caller can read them without the lock while other threads
// go on logging. The prefix may match several methods: "Start" finds both "StartTalk(1)" and
// "StartRecord(...)", "StartTalk(" just the first. An empty prefix returns the whole log.
std::vector<std::string> FakeDevice::Calls(const std::string& prefix) {
    std::lock_guard lk(lock);
    std::vector<std::string> out;
    for (const std::string& c : calls) {
        if (c.compare(0, prefix.size(), prefix) == 0)
            out.push_back(c);
    }
    return out;
}

} // namespace ctl
