// The analyser's handle and its reader and parser.
#pragma once

#include "media/parsimo/Parsimo.h"
#include "media/streamformat/demux.h"
#include "media/streamformat/stream_file.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace parsimo {

constexpr DWORD kHandleMark = 0x19830530;

// Cuts the stream into packets; the first packet after an analysis is the 40-byte header.
class StreamParser {
public:
    virtual ~StreamParser() = default;
    LONG Init(int systemFormat, const BYTE* header40);
    LONG InputData(const BYTE* data, size_t size);
    bool GetPacket(StreamPacket* packet);
    void Reset(uint64_t streamOffset); // drops data and framing state; the header is not delivered again

private:
    BYTE header_[streamformat::kStreamHeaderSize] = {};
    bool headerDelivered_ = false;
    std::unique_ptr<streamformat::StreamDemuxer> demux_;
};

struct ScanValues {
    DWORD number = 0;
    uint64_t timeMs = 0;
    streamformat::WallClock clock;
};

// Owns the file: the scans of the analysis, the packet reads, the key-frame index and seeking.
class StreamReader {
public:
    virtual ~StreamReader() = default;
    LONG Init(int systemFormat, const BYTE* header40);
    LONG Open(const char* path, StreamFileInfo* info);
    void Close() { file_.Close(); }
    void SetParser(StreamParser* parser) { parser_ = parser; }
    LONG GetFileIndex(KeyFrameIndexEntry* first, DWORD* count);
    LONG ReadNext();
    LONG Seek(DWORD value, DWORD whence, KeyFrameIndexEntry* entry);

protected:
    // Reads the file from `from` through a fresh walker until `visit` returns false or the file ends.
    bool Walk(streamformat::StreamFile& file, uint64_t from, bool waitForKey,
              const std::function<bool(const streamformat::StreamFrame&)>& visit);
    virtual void OnEndScanFrame(const streamformat::StreamFrame& f) = 0;

    int systemFormat_ = 0;
    BYTE header_[streamformat::kStreamHeaderSize] = {};
    std::string path_;
    streamformat::StreamFile file_;
    std::vector<BYTE> readBuffer_;
    std::vector<KeyFrameIndexEntry> index_;
    bool indexBuilt_ = false;
    ScanValues first_, last_;
    bool haveLast_ = false;
    bool audioSeen_ = false;
    uint64_t tailWindow_ = 0;
    StreamParser* parser_ = nullptr;
};

std::unique_ptr<StreamReader> MakeReader(int systemFormat);

struct Handle {
    virtual ~Handle();
    void ResetAnalysis();

    std::unique_ptr<BYTE[]> header;
    int systemFormat = 0;
    std::unique_ptr<StreamReader> reader;
    std::unique_ptr<StreamParser> parser;
    DWORD mark = kHandleMark;
};

} // namespace parsimo
