// One camera's recording into record files: picks the file, keeps its index in memory and lays the
// stream data, meta records and key-frame index out in the file's three areas.
#pragma once

#include "valid_files.h"
#include "write_wrap.h"

#include <atomic>
#include <vector>

namespace quarvane {

class CWriteSession {
public:
    ~CWriteSession() { Release(); }
    int Init(CWriteWrap* writer, CValidFilesManagement* files, CVykStoreRuntimeHelper* helper);
    int Open(WORD cid, const BYTE* header, DWORD len);
    int WriteMediaData(const BYTE* data, DWORD len, DWORD dataType, BYTE recType);
    int WriteMetaData(const BYTE* data, DWORD len, INT64 time, DWORD majorType, DWORD minorType);
    int SwitchSegment();
    int FlushBufferData(std::string& package, DWORD& fileID, ONE_FILE_IDX& idx);
    int Close(DWORD& room, DWORD& segments);
    int Release();
    // Called from the writer's threads after a failed write: the file is given up at the next write.
    int CheckFileAndReOpenNewFile(const char* path);
    int ReOpenNewFile();
    // `flush`: the update is the first since the session took its file (or took it up again), whose
    // index entry must reach the disk now, not at the next periodic flush.
    bool IndexUpdateDue(bool& flush);
    // Hands the buffered data over with a forced index update once 30 s have passed since the last
    // update, however little was written, and without one once data has waited a second in the
    // buffers; skipped while the session is busy (retried by the caller).
    void FlushIfDue();
    // `fromSeg` (when asked) receives the first segment whose record the update must write: after a
    // failed write, every segment of the file's last write context, else the last one.
    void GetIndexCopy(std::string& package, DWORD& fileID, ONE_FILE_IDX& idx, DWORD* fromSeg = nullptr);
    // After a failed write of the context: the index in memory lists what reached the disk, no more
    // and no less (the whole writes, up to the first one that did not reach it).
    void ClampToReached(const WriteContext* ctx);
    bool IsOpen() const { return open_; }
    WriteMark CurrentMark() {
        CAutoLock guard(sessionLock_);
        return writer_->MarkOf(ctx_);
    }

private:
    int ReadyToWrite(const char* op, const char* reopenText);
    // After a failed write: the file is written on in a new segment after the data handed over, at
    // most once every kResumeMs; false while that is not (yet) possible.
    bool ResumeAfterFailure();
    bool GetRecFileByChan();
    // `taken`: a file already taken from the file search; else the search gives one.
    bool GetRecFile(const ValidFile* taken = nullptr);
    bool SwithRecSegment(DWORD t);
    bool SwitchRecFile(DWORD t, const ValidFile* taken = nullptr);
    // The disk of the given package failed its check or was found full: it is left for another.
    bool DiskLeft(const std::string& package);
    bool WriteVideoData(const BYTE* data, DWORD len, BYTE recType, DWORD t, DWORD& offset, int& result);
    bool WriteIFrameData(DWORD len, DWORD offset, DWORD t);
    void OpenSegmentAt(SEGMENT_IDX_RECORD& seg);
    void ResetMetaLinks();
    bool SetupCarry(DWORD sectorSize);
    bool OpenWriter();
    void CloseSegment(DWORD t);
    void GiveUpContext();
    // The positions and index after a write: what the index lists once that write is on disk.
    struct WrittenState {
        DWORD pos[AREA_COUNT];
        WORD seg;
        DWORD segRecNums;
        DWORD endTime;
        SEGMENT_IDX_RECORD rec;
    };
    WrittenState StateNow() const;
    // Notes the state after a write; states already on disk are dropped now and then.
    void NoteWritten();
    // The last noted state whose writes all reached the disk (written_[0] when none did); without
    // keysToo, whatever became of the key-frame index writes.
    size_t LastOnDisk(const WriteContext* ctx, bool keysToo = true) const;
    SEGMENT_IDX_RECORD& Seg() { return idx_.segIdx[curSegment_]; }

    CWriteWrap* writer_ = nullptr;
    CValidFilesManagement* files_ = nullptr;
    CVykStoreRuntimeHelper* helper_ = nullptr;
    CLock sessionLock_;
    CLock dataLock_;
    CLock errLock_;
    std::string failedPath_;
    bool open_ = false;
    bool init_ = false;
    bool firstOpen_ = true;
    bool freshFile_ = false;
    bool firstData_ = false;
    bool firstIFrame_ = false;
    bool firstMeta_ = false;
    bool firstPos_ = false;
    bool firstWrite_ = false;
    DWORD metaDist_[64] = {};
    bool metaFirst_[64] = {};
    std::vector<BYTE> metaBuf_;
    bool switchMark_ = false;
    bool segClosed_ = false;

    BYTE header_[STOR_STREAM_HEADER_LEN] = {};
    DWORD pos_[AREA_COUNT] = {0, kMetaAreaTop, kMetaAreaTop};
    std::vector<BYTE> carry_[AREA_COUNT];
    DWORD fills_[AREA_COUNT] = {};
    std::string package_;
    std::string curUseFile_;
    long curSectorsSize_ = -1;
    ONE_FILE_IDX idx_{};
    WORD curSegment_ = 0;
    BYTE curRecType_ = 0;
    UINT64 segMetaMask_ = 0;
    BYTE posChannel_ = 0;
    std::atomic<ULONGLONG> lastIndexUpdateMs_{0};
    // The first hand-over of a file the session has just taken updates the index, so that a crash
    // finds the file listed as the camera's and can recover what follows.
    std::atomic<bool> indexSoon_{false};
    WORD cid_ = 0;
    WriteContext* ctx_ = nullptr;
    bool writeFailed_ = false;  // a write failed and the file was not yet written on again
    bool closeQueued_ = false;  // the file's final index update (which gives it back) is on its way
    ULONGLONG resumedMs_ = 0;   // the last attempt to write on after a failure
    ULONGLONG reopenMs_ = 0;    // the last attempt to take a file after none opened (0: none failed)
    DWORD refusedSinceTry_ = 0; // writes refused since the last attempt
    // [0]: a state known to be on disk; then the state after each write of the context since.
    std::vector<WrittenState> written_;
    WORD ctxFirstSeg_ = 0;         // the segment the write context started in
    DWORD indexFrom_ = 0xFFFFFFFF; // the first segment the next index update writes (none: the last)
    bool quickRetry_ = false;      // the next try after a failure comes after kQuickResumeMs
    static constexpr ULONGLONG kResumeMs = 5000;
    static constexpr ULONGLONG kQuickResumeMs = 1000;
    static constexpr ULONGLONG kNewRoundMs = 2 * kResumeMs;
};

} // namespace quarvane
