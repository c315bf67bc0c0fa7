#include "media/parsimo/Parsimo.h"
#include "pipeline.h"
#include "media/streamformat/stream_file.h"
#include "media/streamformat/stream_header.h"

#include <chrono>
#include <cstring>

namespace convera {

namespace {

constexpr size_t kReadPiece = 30000;
constexpr size_t kPathLimit = 256;

const char* AnalyserText(LONG code) {
    switch (code) {
    case PARSIVA_E_PRECONDITION:
        return "PARSIVA_E_PRECONDITION !";
    case PARSIVA_E_PARAMETER:
        return "PARSIVA_E_PARAMETER !";
    case PARSIVA_E_FILE:
        return "PARSIVA_E_FILE !";
    case PARSIVA_E_NEW:
        return "PARSIVA_E_NEW !";
    case PARSIVA_E_OVERFLOW:
        return "PARSIVA_E_OVERFLOW !";
    case PARSIVA_E_SUPPORT:
        return "PARSIVA_E_SUPPORT !";
    case PARSIVA_E_HANDLE:
        return "PARSIVA_E_HANDLE !";
    default:
        return nullptr;
    }
}

} // namespace

// Reads the source file in a thread of its own and feeds the decode stage.
class FileSource {
public:
    ~FileSource() { Stop(); }
    void SetDecodeStage(DecodeStage* stage) { decode_ = stage; }
    void SetRequestedContent(int kind) { requested_ = kind; }
    LONG Start(const std::string& path);
    LONG Stop();
    LONG Percentage(LONG* out) const;

private:
    void StopReader();
    void ReadingThread();

    streamformat::StreamFile file_;
    uint64_t size_ = 0;
    std::atomic<uint64_t> bytesRead_{0};
    // Why the reading thread ended early, or why the end of the stream made no output (100: neither).
    std::atomic<LONG> failure_{CONVERA_OK};
    std::atomic<bool> finished_{false}; // the reading thread is done with the source
    std::atomic<bool> stop_{false};
    std::thread thread_;
    bool fileMode_ = false;
    BYTE header_[streamformat::kStreamHeaderSize] = {};
    int fileContent_ = 0, requested_ = 0;
    DecodeStage* decode_ = nullptr;
};

LONG FileSource::Start(const std::string& path) {
    if (decode_ == nullptr)
        return R_NO_SOURCE;
    if (path.empty()) {
        fileMode_ = false;
        StopReader();
        stop_ = false;
        return R_FED; // the caller feeds header and stream through CONVERA_InputData
    }
    fileMode_ = true;
    {
        PARSIMO_HANDLE analyser = PARSIMO_CreateHandle();
        if (analyser == nullptr)
            return R_NO_ANALYSER;
        StreamFileInfo info{};
        const LONG rc = PARSIMO_AnalyzeFile(analyser, path.c_str(), &info);
        PARSIMO_DestroyHandle(analyser);
        if (rc != PARSIVA_OK) {
            // A library shows no message boxes: the analyser's verdict goes to the log.
            if (const char* text = AnalyserText(rc))
                Log(text);
            return rc;
        }
        fileContent_ = info.videoFormat != 0 && info.audioFormat != 0 ? CONVERA_CONTENT_AUDIO_VIDEO
                       : info.audioFormat != 0                        ? CONVERA_CONTENT_AUDIO
                                                                      : CONVERA_CONTENT_VIDEO;
    }
    {
        PARSIMO_HANDLE analyser = PARSIMO_CreateHandle();
        if (analyser == nullptr)
            return R_NO_ANALYSER;
        StreamFileInfo info{};
        LONG rc = PARSIMO_AnalyzeFile(analyser, path.c_str(), &info);
        StreamPacket packet{};
        if (rc == PARSIVA_OK)
            rc = PARSIMO_GetPacket(analyser, &packet);
        if (rc == PARSIVA_OK && packet.type == PACKET_TYPE_HEADER && packet.length == sizeof header_)
            std::memcpy(header_, packet.data, sizeof header_);
        PARSIMO_DestroyHandle(analyser);
        if (rc != PARSIVA_OK)
            return rc;
        if ((requested_ == CONVERA_CONTENT_VIDEO && fileContent_ == CONVERA_CONTENT_AUDIO) ||
            (requested_ == CONVERA_CONTENT_AUDIO && fileContent_ == CONVERA_CONTENT_VIDEO) ||
            (requested_ == CONVERA_CONTENT_AUDIO_VIDEO && fileContent_ != CONVERA_CONTENT_AUDIO_VIDEO))
            return R_CONTENT;
    }
    StopReader();
    // Read only, so that read-only recordings convert too; others may go on reading and writing it.
    if (!file_.Open(path.c_str(), FILE_SHARE_READ | FILE_SHARE_WRITE))
        return R_SOURCE;
    size_ = file_.Size();
    bytesRead_ = 0;
    failure_ = CONVERA_OK;
    finished_ = false;
    if (LONG rc = decode_->Input(header_, sizeof header_, CONVERA_INPUT_HEADER); rc != CONVERA_OK) {
        file_.Close();
        return rc;
    }
    stop_ = false;
    try {
        thread_ = std::thread([this] { ReadingThread(); });
    } catch (...) {
        return R_READER;
    }
    return CONVERA_OK;
}

void FileSource::ReadingThread() {
    std::vector<BYTE> buffer(kReadPiece);
    while (!stop_) {
        const size_t got = file_.Read(buffer.data(), buffer.size());
        if (got == 0) {
            // End of the source: what the decoder holds back goes to the encoder before 100 %.
            failure_ = decode_->Finish();
            bytesRead_ = size_;
            finished_ = true;
            return;
        }
        const LONG rc = decode_->Input(buffer.data(), DWORD(got), CONVERA_INPUT_STREAM);
        bytesRead_ += got; // counted once decoded, so that 100 % means everything reached the encoder
        if (rc != CONVERA_OK) {
            failure_ = rc; // reported by the percentage and the stop
            finished_ = true;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// A reader left from an earlier start is asked to stop and waited for; it is never killed.
void FileSource::StopReader() {
    if (!thread_.joinable())
        return;
    stop_ = true;
    if (decode_ != nullptr)
        decode_->RequestStop();
    if (thread_.joinable())
        thread_.join();
}

// Returns why the conversion failed, if it did: the reading thread's failure, or, for a stream fed by
// the caller, the end of the stream that could not be decoded.
LONG FileSource::Stop() {
    if (decode_ == nullptr)
        return R_NO_SOURCE;
    bytesRead_ = 0;
    StopReader();
    file_.Close();
    LONG rc = failure_.exchange(CONVERA_OK);
    if (!fileMode_ && decode_->IsOpen() && rc == CONVERA_OK)
        rc = decode_->Finish();
    decode_->Stop();
    return rc;
}

// A failed conversion answers with its failure code instead of 100; the percentage is still given.
LONG FileSource::Percentage(LONG* out) const {
    if (!fileMode_ || size_ == 0)
        return R_MISSING;
    uint64_t perc = bytesRead_.load() * 100 / size_;
    if (perc >= 100 && !finished_)
        perc = 99; // every byte is read, but the decoder has not yet given up what it holds back
    *out = LONG(perc & 0x7FFFFFFF);
    return failure_.load();
}

struct Handle {
    virtual ~Handle() { mark = DWORD(-1); }
    FileSource source;
    DecodeStage decode;
    EncodeStage encode;
    std::string destination;
    std::string sourcePath;
    DWORD mark = kMark;
    const ConvertPara* para = nullptr;
};

Handle* Valid(CONVERA_HANDLE h) {
    auto* handle = static_cast<Handle*>(h);
    return handle != nullptr && handle->mark == kMark ? handle : nullptr;
}

} // namespace convera

using namespace convera;

CONVERA_API LONG CONVERA_Create(CONVERA_HANDLE* out) {
    if (out == nullptr)
        return CONVERA_BAD_HANDLE;
    auto* h = new (std::nothrow) Handle();
    if (h == nullptr)
        return CONVERA_BAD_HANDLE;
    h->source.SetDecodeStage(&h->decode);
    h->decode.SetSink(&h->encode);
    *out = h;
    return CONVERA_OK;
}

CONVERA_API LONG CONVERA_Initial(CONVERA_HANDLE handle, const char* source, const char* destination) {
    Handle* h = Valid(handle);
    if (h == nullptr)
        return CONVERA_BAD_HANDLE;
    if (destination == nullptr || *destination == 0 || std::strlen(destination) >= kPathLimit)
        return R_DESTINATION;
    if (source != nullptr && std::strlen(source) >= kPathLimit)
        return R_DESTINATION;
    h->destination = destination;
    h->sourcePath = source != nullptr ? source : "";
    return CONVERA_OK;
}

CONVERA_API LONG CONVERA_SetSecretKey(CONVERA_HANDLE handle, DWORD, const void* key, DWORD) {
    Handle* h = Valid(handle);
    if (h == nullptr || key == nullptr)
        return CONVERA_BAD_HANDLE;
    return CONVERA_OK; // accepted; the converter reads no encrypted streams
}

CONVERA_API LONG CONVERA_SetPara(CONVERA_HANDLE handle, const ConvertPara* para) {
    Handle* h = Valid(handle);
    if (h == nullptr || para == nullptr)
        return CONVERA_BAD_HANDLE;
    h->para = para;
    h->source.SetRequestedContent(para->contentKind);
    return h->encode.Configure(*para, h->destination);
}

CONVERA_API LONG CONVERA_InputData(CONVERA_HANDLE handle, const BYTE* data, DWORD length, DWORD kind) {
    Handle* h = Valid(handle);
    if (h == nullptr)
        return CONVERA_BAD_HANDLE;
    if (data == nullptr || length == 0)
        return R_MISSING;
    return h->decode.Input(data, length, kind);
}

CONVERA_API LONG CONVERA_Start(CONVERA_HANDLE handle) {
    Handle* h = Valid(handle);
    if (h == nullptr)
        return CONVERA_BAD_HANDLE;
    return h->source.Start(h->sourcePath);
}

CONVERA_API LONG CONVERA_GetConvertPerc(CONVERA_HANDLE handle, LONG* percentage) {
    Handle* h = Valid(handle);
    if (h == nullptr || percentage == nullptr)
        return CONVERA_BAD_HANDLE;
    return h->source.Percentage(percentage);
}

CONVERA_API LONG CONVERA_Stop(CONVERA_HANDLE handle) {
    Handle* h = Valid(handle);
    if (h == nullptr)
        return CONVERA_BAD_HANDLE;
    return h->source.Stop();
}

CONVERA_API LONG CONVERA_Release(CONVERA_HANDLE handle) {
    Handle* h = Valid(handle);
    if (h == nullptr)
        return CONVERA_BAD_HANDLE;
    h->source.Stop();
    delete h;
    return CONVERA_OK;
}
