// The discovery responder: captures discovery frames on one adapter with libpcap, answers
// inquiries and requests, and sends its own requests.
#include "brixcontrol/brixcontrol.h"
#include "brixcontrol/frame.h"
#include "md5.h"

#include "platform/win32/iphlpapi.h"

#include <pcap/pcap.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

CBrixControl::CBrixControl() = default;
CBrixControl::CBrixControl(const CBrixControl&) = default;
CBrixControl& CBrixControl::operator=(const CBrixControl&) = default;

namespace brix {
namespace {

constexpr int kMaxAdapters = 10;
// SendRequest waits this long after each send, up to kRequestTries times, so a request that gets
// no reply blocks its caller for about 3 × 3000 ms = 9 seconds.
constexpr DWORD kReplyWaitMs = 3000;
constexpr int kRequestTries = 3;

// These values travel in the payload's type byte, so peers depend on the numbers. This side sends
// 1, 4, 7 and 11 and acts on 2, 3, 6 and 10; Dispatch drops other types without an answer.
enum : BYTE {
    kRequest = 1,
    kReply = 2,
    kInquiry = 3,
    kInquiryAnswer = 4,
    kSetNetwork = 6,
    kSetNetworkAnswer = 7,
    kChangeText = 10,
    kChangeTextAnswer = 11,
};

struct AdapterEntry {
    char deviceName[128];
    char address[16];
    char hardware[18];
    char mask[16];
    DWORD index;
    DWORD notEthernet;
    bool physical; // not a loopback, bridge, veth or other virtual adapter
};

// A variable set to an empty string counts as unset. The result may point into the environment, so
// a later change to that variable can invalidate it.
const char* Setting(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value && *value ? value : fallback;
}

// The first call passes no buffer and learns the size needed, the second fills the buffer. If
// either fails, for instance because the list grew in between, the result is empty and Open finds
// no adapter.
std::vector<AdapterEntry> ReadAdapters() {
    std::vector<AdapterEntry> list;
    ULONG size = 0;
    if (GetAdaptersInfo(nullptr, &size) != ERROR_BUFFER_OVERFLOW)
        return list;
    std::vector<BYTE> buffer(size);
    auto* info = reinterpret_cast<PIP_ADAPTER_INFO>(buffer.data());
    if (GetAdaptersInfo(info, &size) != ERROR_SUCCESS)
        return list;
    for (PIP_ADAPTER_INFO a = info; a && list.size() < kMaxAdapters; a = a->Next) {
        AdapterEntry e{};
        std::snprintf(e.deviceName, sizeof e.deviceName, "%.127s", a->AdapterName);
        std::snprintf(e.address, sizeof e.address, "%s", a->IpAddressList.IpAddress.String);
        std::snprintf(e.mask, sizeof e.mask, "%s", a->IpAddressList.IpMask.String);
        std::snprintf(e.hardware, sizeof e.hardware, "%02x-%02x-%02x-%02x-%02x-%02x", a->Address[0],
                      a->Address[1], a->Address[2], a->Address[3], a->Address[4], a->Address[5]);
        e.index = a->Index;
        e.notEthernet = a->Type == MIB_IF_TYPE_ETHERNET ? 0 : 1;
        e.physical = win32::IsPhysicalAdapter(a->AdapterName);
        list.push_back(e);
    }
    return list;
}

struct Lock {
    explicit Lock(CRITICAL_SECTION& s) : section(s) { EnterCriticalSection(&section); }
    ~Lock() { LeaveCriticalSection(&section); }
    CRITICAL_SECTION& section;
};

// Two threads meet here: the caller's, which runs Open and SendRequest, and the receive thread,
// which reads frames, answers them and hands replies back through pending_, lastResult_ and
// reply_. The callbacks run on the receive thread, so they must not call Open or StopRecv, which
// would wait for that same thread to end, nor SendRequest, whose reply could not be read
// meanwhile.
class BrixControl final : public CBrixControl {
public:
    BrixControl() {
        std::memset(&identity_, 0, sizeof identity_);
        reply_ = CreateEvent(nullptr, TRUE, FALSE, nullptr);
        InitializeCriticalSection(&lock_);
        // A snapshot for the object's whole life: an adapter or address that appears later is not
        // seen until the module is released and initialised again.
        adapters_ = ReadAdapters();
    }

    ~BrixControl() {
        StopRecv();
        if (capture_)
            pcap_close(capture_);
        DeleteCriticalSection(&lock_);
        CloseHandle(reply_);
    }

    int Open(const char* text, int length, const BrixIdentity* identity, BrixNetworkCallback network,
             BrixTextCallback textChange) override {
        // Stopping first lets the settings and capture_ be replaced while no receive thread uses
        // them. After success the caller must call StartRecv again; after failure capture_ is
        // null, so StartRecv and SendRequest return -1.
        StopRecv();
        {
            Lock lock(lock_);
            if (identity)
                identity_ = *identity;
            // Zero padding marks the end of a text shorter than 16 bytes. A text of 16 bytes or
            // more fills the array and leaves no terminator, which is why Digest uses strnlen.
            std::memset(text_, 0, sizeof text_);
            if (text && length > 0)
                std::memcpy(text_, text, std::min(length, int(sizeof text_)));
            network_ = network;
            textChange_ = textChange;
        }
        if (capture_) {
            pcap_close(capture_);
            capture_ = nullptr;
        }
        // A named adapter is matched by device name alone, without the Ethernet and physical
        // tests, so a virtual adapter can be used. If the name matches nothing, Open fails instead
        // of falling back to another adapter.
        const char* named = std::getenv("TAVO_BRIX_ADAPTER");
        int chosen = -1;
        for (int i = 0; i < int(adapters_.size()); ++i) {
            const AdapterEntry& a = adapters_[i];
            if (named && *named) {
                if (std::strcmp(a.deviceName, named) == 0)
                    chosen = i;
            } else if (!a.notEthernet && a.physical) {
                chosen = i; // the last one wins
            }
        }
        if (chosen < 0 || !ParseHardware(adapters_[chosen].hardware, hardware_))
            return -1;
        char error[PCAP_ERRBUF_SIZE] = {};
        pcap_t* p = pcap_create(adapters_[chosen].deviceName, error);
        if (!p)
            return -1;
        // Immediate delivery: an inquiry is answered at once, not when a capture block fills.
        if (pcap_set_snaplen(p, 65535) != 0 || pcap_set_promisc(p, 0) != 0 ||
            pcap_set_timeout(p, 1000) != 0 || pcap_set_immediate_mode(p, 1) != 0 || pcap_activate(p) < 0) {
            pcap_close(p);
            return -1;
        }
        pcap_setdirection(p, PCAP_D_IN); // our own frames are not requests
        capture_ = p;
        adapterIndex_ = chosen;
        return 0;
    }

    int SendRequest() override {
        if (!capture_)
            return -1;
        for (int attempt = 0; attempt < kRequestTries; ++attempt) {
            // A result left from an earlier exchange must not answer this request; only an
            // answer carrying this request's sequence number counts.
            lastResult_ = -1;
            // The event is manual-reset and stays signalled after a reply; without this the wait
            // below would return at once on the next request.
            ResetEvent(reply_);
            BYTE sequence[4];
            {
                Lock lock(lock_);
                WriteBig32(sequence, sequenceCounter_++);
                // Set before the frame goes out, because the reply may reach the receive thread
                // before Send returns. Each try takes a new number, so a late reply to the
                // previous try no longer matches.
                pending_ = ReadBig32(sequence);
                hasPending_ = true;
                Send(kRequest, 2, sequence);
            }
            WaitForSingleObject(reply_, kReplyWaitMs);
            const int result = lastResult_;
            // Result 1 is a refusal and ends the tries, while 2 and 3 are acceptance. A timeout
            // leaves -1 and leads to the next try.
            if (result == 1)
                break;
            if (result == 2 || result == 3) {
                hasPending_ = false;
                return 0;
            }
        }
        hasPending_ = false;
        return -1;
    }

    int StartRecv() override {
        if (!capture_)
            return -1;
        if (thread_)
            return 0;
        stop_ = false;
        thread_ = CreateThread(nullptr, 0, &BrixControl::ReceiveThread, this, 0, nullptr);
        return thread_ ? 0 : -1;
    }

    int StopRecv() override {
        if (!thread_)
            return 0;
        stop_ = true;
        pcap_breakloop(capture_);
        // The capture returns at least once a second; the thread is never left running over a
        // destroyed object.
        WaitForSingleObject(thread_, INFINITE);
        CloseHandle(thread_);
        thread_ = nullptr;
        return 0;
    }

private:
    static DWORD WINAPI ReceiveThread(LPVOID self) {
        static_cast<BrixControl*>(self)->Receive();
        return 0;
    }

    void Receive() {
        while (!stop_) {
            pcap_pkthdr* header = nullptr;
            const u_char* data = nullptr;
            const int rc = pcap_next_ex(capture_, &header, &data);
            if (stop_ || rc < 0)
                break;
            // The read timed out without a frame, so header and data must not be used; going round
            // again tests stop_.
            if (rc == 0)
                continue;
            const int captured = int(header->caplen);
            if (captured < kMinCaptured || captured > kMaxCaptured)
                continue;
            if (!ValidFrame(data, captured, hardware_))
                continue;
            Dispatch(data + kHeaderSize);
        }
    }

    void Digest(BYTE out[16]) {
        const size_t length = strnlen(reinterpret_cast<const char*>(text_), sizeof text_);
        Md5(text_, length, out);
    }

    static bool SameDigest(const BYTE* a, const BYTE* b) {
        BYTE diff = 0;
        for (int i = 0; i < 16; ++i)
            diff |= BYTE(a[i] ^ b[i]);
        return diff == 0;
    }

    // Returns the callback's value, where 0 means applied, or -1 when there is no callback. The
    // pointer is copied under the lock but called after its release, so a slow callback does not
    // hold up a send from another thread.
    LONG ApplyNetwork(const BYTE* payload) {
        BrixNetworkCallback callback;
        {
            Lock lock(lock_);
            callback = network_;
        }
        if (!callback)
            return -1;
        return callback(ReadBig32(payload + kTargetAddressAt), ReadBig32(payload + kMaskAt), 0,
                        ReadBig32(payload + kGatewayAt));
    }

    void Dispatch(const BYTE* payload) {
        const BYTE* sequence = payload + kSequenceAt;
        switch (payload[kTypeAt]) {
        case kReply: {
            // Only the answer to the request now outstanding counts.
            if (!hasPending_ || ReadBig32(sequence) != pending_)
                return;
            const BYTE result = payload[kResultAt];
            // The values are applied before lastResult_ and the event are set, so by the time
            // SendRequest returns 0 for result 3 the callback has finished.
            if (result == 3)
                ApplyNetwork(payload);
            lastResult_ = result;
            SetEvent(reply_);
            return;
        }
        case kInquiry: {
            Lock lock(lock_);
            Send(kInquiryAnswer, 0, sequence);
            return;
        }
        case kSetNetwork: {
            BYTE digest[16];
            {
                Lock lock(lock_);
                Digest(digest);
            }
            // Here 2 means applied and 1 refused, the reverse of kChangeText. The digest is tested
            // first, so values sent with a wrong one do not reach the callback.
            BYTE result = SameDigest(digest, payload + kDigestAt) ? 2 : 1;
            if (result == 2 && ApplyNetwork(payload) != 0)
                result = 1;
            Lock lock(lock_);
            Send(kSetNetworkAnswer, result, sequence);
            return;
        }
        case kChangeText: {
            // A new shared text is taken only from a peer that proves it knows the current one.
            BYTE digest[16];
            BrixTextCallback callback;
            {
                Lock lock(lock_);
                Digest(digest);
                callback = textChange_;
            }
            BYTE proposed[16];
            std::memcpy(proposed, payload + kDigestAt, sizeof proposed);
            BYTE result = 2;
            if (SameDigest(digest, payload + kCurrentDigestAt) && callback && callback(proposed) == 0)
                result = 1;
            // The new text is held in memory and used from the next digest on, until another Open
            // replaces it. text_ cannot have changed since it was digested above, because Open
            // stops this thread before writing it.
            Lock lock(lock_);
            if (result == 1)
                std::memcpy(text_, proposed, sizeof text_);
            Send(kChangeTextAnswer, result, sequence);
            return;
        }
        default:
            return;
        }
    }

    // Under the lock. A frame that cannot be sent is dropped.
    void Send(BYTE type, BYTE result, const BYTE sequence[4]) {
        const AdapterEntry& a = adapters_[adapterIndex_];
        BYTE frame[kFrameSize];
        BuildFrame(frame, hardware_, a.address, a.mask, type, result, sequence, identity_);
        pcap_inject(capture_, frame, sizeof frame);
    }

    BrixIdentity identity_;
    BYTE text_[16] = {};
    BrixNetworkCallback network_ = nullptr;
    BrixTextCallback textChange_ = nullptr;
    std::atomic<int> lastResult_{-1};
    HANDLE reply_ = nullptr;
    // Guards identity_, text_, the two callbacks and sequenceCounter_, and keeps the two threads
    // from injecting frames at the same time.
    CRITICAL_SECTION lock_;
    pcap_t* capture_ = nullptr;
    int adapterIndex_ = 0;
    BYTE hardware_[6] = {};
    HANDLE thread_ = nullptr;
    std::atomic<bool> stop_{false};
    DWORD sequenceCounter_ = 0;
    std::atomic<DWORD> pending_{0};
    std::atomic<bool> hasPending_{false};
    std::vector<AdapterEntry> adapters_;
};

std::mutex g_moduleLock;
BrixControl* g_module = nullptr;

} // namespace
} // namespace brix

extern "C" {

// Later calls hand out the same object and no count is kept, so a single ReleaseBRIXModule ends it
// for every holder. Returns 0 for a null argument or a failed allocation.
int InitBRIXModule(CBrixControl** control) {
    if (!control)
        return 0;
    std::lock_guard lock(brix::g_moduleLock);
    if (!brix::g_module)
        brix::g_module = new (std::nothrow) brix::BrixControl;
    if (!brix::g_module)
        return 0;
    *control = brix::g_module;
    return 1;
}

int ReleaseBRIXModule(CBrixControl* control) {
    if (!control)
        return 0;
    std::lock_guard lock(brix::g_moduleLock);
    delete brix::g_module;
    brix::g_module = nullptr;
    return 1;
}

const char* BrixSharedTextSetting(void) {
    return brix::Setting("TAVO_BRIX_SHARED_TEXT", "quorl");
}
const char* BrixIdentityTextSetting(void) {
    return brix::Setting("TAVO_BRIX_IDENTITY", "mqlrtokaz51736284");
}

} // extern "C"
