// The read half of the store: media read sessions (segments of one camera in a span, stream data,
// seeking and key-frame walks) and meta read sessions (meta items by type and span), and the table
// of open sessions.
#pragma once

#include "runtime_helper.h"

#include <atomic>
#include <functional>
#include <list>
#include <map>
#include <memory>

namespace quarvane {

struct FILE_QUERY_RESULT {
    std::string package;
    DWORD fileID = 0;
    DWORD beginTime = 0;
    DWORD endTime = 0;
    DWORD segRecNums = 0;
};

struct SEGMENT_DETAIL {
    std::string package;
    WORD fileID = 0;
    DWORD position = 0;
    DWORD videoBeginPos = 0, videoEndPos = 0, sourceEndPos = 0, sourceBeginPos = 0, iframeBeginPos = 0,
          iframeEndPos = 0;
    bool endChecked = false; // videoEndPos was checked against the data the file holds
    DWORD fileBegin = 0;     // the record file's begin time when listed: the recording's identity
};

// Overlap of [a, b] with [s, e].
inline bool SpanMeets(INT64 a, INT64 b, INT64 s, INT64 e) {
    return (s <= a && b <= e) || (a <= s && s < b) || (a < e && e <= b);
}

// Finds the record files of the helper's packages that pass the filter, sorted by beginTime.
std::vector<FILE_QUERY_RESULT>
FindRecordFiles(CVykStoreRuntimeHelper* helper,
                const std::function<bool(const FILE_IDX_RECORD&, DWORD)>& filter);

class CMediaReadSession {
public:
    ~CMediaReadSession();
    int Init(CVykStoreRuntimeHelper* helper);
    int Open(WORD camera, BYTE typeMask, INT64 start, INT64 end);
    int GetSegmentList(SEGMENT_READ_INFO** list, INT64* start, INT64* end);
    int ReadVideoData(SEGMENT_READ_INFO* seg, DWORD mode, DWORD offset, BYTE* buffer, DWORD len);
    int OpenVideoFile(SEGMENT_READ_INFO* seg, DWORD offset, DWORD len, HANDLE* file, UINT64* position);
    BOOL SegmentStillStored(SEGMENT_READ_INFO* seg);
    BOOL SeekVideoByTime(INT64 time, SEGMENT_READ_INFO** seg, DWORD* offset);
    int ReadIFrameData(DWORD direction, INT64 time, BYTE* buffer, DWORD* len);
    int ReadNextIFrameData(BYTE* buffer, DWORD* len);
    int Close();
    int Uninit();

private:
    void FreeList();
    void ReleaseKeyFrameState();
    bool LoadIFrameIndex(HANDLE file, const SEGMENT_DETAIL& d, DWORD& count);
    bool GetIFrameInfo(SEGMENT_READ_INFO* seg);
    const IFRAME_IDX_RECORD* Entry(DWORD i) const {
        return reinterpret_cast<const IFRAME_IDX_RECORD*>(iframeBuf_.data()) + i;
    }
    bool EntrySound(const IFRAME_IDX_RECORD* e) const;
    // The last byte of the segment's stream data that was written, at most its listed end.
    DWORD WrittenEnd(HANDLE file, const SEGMENT_DETAIL& d, const std::string& name);
    int ReadKeyFrame(HANDLE file, const IFRAME_IDX_RECORD* e, BYTE* buffer, DWORD* len);

    CVykStoreRuntimeHelper* helper_ = nullptr;
    WORD camera_ = 0;
    BYTE typeMask_ = 0;
    INT64 start_ = 0, end_ = 0;
    bool open_ = false;
    SEGMENT_READ_INFO* head_ = nullptr;
    SEGMENT_READ_INFO* tail_ = nullptr;
    HANDLE videoFile_ = INVALID_HANDLE_VALUE;
    std::string videoFileName_;
    bool reopen_ = true;
    std::map<const SEGMENT_READ_INFO*, SEGMENT_DETAIL> details_;
    bool keyFrame_ = false;
    std::vector<FILE_QUERY_RESULT> files_;
    DWORD direction_ = 0;
    HANDLE keyFile_ = INVALID_HANDLE_VALUE;
    std::vector<BYTE> iframeBuf_;
    long keyIndex_ = 0;
    DWORD keyCount_ = 0;
    SEGMENT_READ_INFO* keySeg_ = nullptr;
    CLock lock_;
    BYTE savedHeader_[STOR_STREAM_HEADER_LEN] = {};
};

class CMetaReadSession {
public:
    ~CMetaReadSession();
    int Init(CVykStoreRuntimeHelper* helper);
    int Open(const META_QUERY_PARAM& query);
    int GetMetaList(EXINFO** list, int* more);
    int Close();
    int Uninit();

private:
    struct Window;
    void FreeItems();
    // Items of one segment, oldest first; false when the whole build must end.
    bool SegmentItems(HANDLE file, DWORD sector, const SEGMENT_IDX_RECORD& seg, std::list<EXINFO*>& out);

    CVykStoreRuntimeHelper* helper_ = nullptr;
    META_QUERY_PARAM query_{};
    bool open_ = false;
    std::list<EXINFO*> items_;
    std::vector<FILE_QUERY_RESULT> files_;
    std::vector<BYTE> window_;
    CLock lock_;
};

class CReadManagement {
public:
    ~CReadManagement() { Release(); }
    int Init(CVykStoreRuntimeHelper* helper);
    int Release();
    BOOL CheckVideoByDate(const STOR_DATE* date);
    HREADSESSION OpenReadSession(WORD camera, BYTE typeMask, INT64 start, INT64 end);
    int GetSegmentList(HREADSESSION h, SEGMENT_READ_INFO** list, INT64* start, INT64* end);
    int ReadVideoData(HREADSESSION h, SEGMENT_READ_INFO* seg, DWORD mode, DWORD offset, BYTE* buffer,
                      DWORD len);
    int OpenVideoFile(HREADSESSION h, SEGMENT_READ_INFO* seg, DWORD offset, DWORD len, HANDLE* file,
                      UINT64* position);
    BOOL SegmentStillStored(HREADSESSION h, SEGMENT_READ_INFO* seg);
    BOOL SeekVideoByTime(HREADSESSION h, INT64 time, SEGMENT_READ_INFO** seg, DWORD* offset);
    int ReadIFrameData(HREADSESSION h, DWORD direction, INT64 time, BYTE* buffer, DWORD* len);
    int ReadNextIFrameData(HREADSESSION h, BYTE* buffer, DWORD* len);
    BOOL CloseReadSession(HREADSESSION h);
    HREADSESSION OpenReadMetaSession(const META_QUERY_PARAM* query);
    int GetMetaList(HREADSESSION h, EXINFO** list, int* more);
    BOOL CloseReadMetaSession(HREADSESSION h);

private:
    CMediaReadSession* FindMedia(HREADSESSION h);
    CMetaReadSession* FindMeta(HREADSESSION h);
    bool Full();

    std::atomic<LONG> init_{0};
    CVykStoreRuntimeHelper* helper_ = nullptr;
    CLock mediaLock_;
    std::list<std::unique_ptr<CMediaReadSession>> media_;
    CLock metaLock_;
    std::list<std::unique_ptr<CMetaReadSession>> meta_;
};

} // namespace quarvane
