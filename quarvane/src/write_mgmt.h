// The write half of the store: one write session per recording camera, the queue of index updates
// and its writer thread, and the periodic check of the recording disks.
#pragma once

#include "buf_pool.h"
#include "write_session.h"

#include <atomic>
#include <deque>
#include <map>
#include <set>
#include <memory>

namespace quarvane {

struct IndexUpdateBuffer {
    int hasEvent = 0;
    std::string package;
    DWORD fileID = 0;
    ONE_FILE_IDX idx{};
    HANDLE event = nullptr;
    int closed = 0;
    WriteMark mark;                                   // the data this update describes
    DWORD fromSeg = CVykStoreRuntimeHelper::kLastSeg; // the first segment whose record is written
    bool flush = false; // the package's index copies are flushed once the update is written
};

class CWriteManagement {
public:
    ~CWriteManagement() { Release(); }
    int Init(CVykStoreRuntimeHelper* helper);
    int Release();
    int OpenWriteSession(WORD cid, const BYTE* header, DWORD len);
    int WriteMediaData(WORD cid, const BYTE* data, DWORD len, DWORD dataType, BYTE recType);
    int WriteMetaData(WORD cid, const BYTE* data, DWORD len, DWORD majorType, DWORD minorType);
    int SwitchSegment(WORD cid);
    BOOL FlushData(WORD cid);
    BOOL CloseWriteSession(WORD cid);
    bool IsWriteBusy() const { return writer_.IsBusy(); }
    BOOL UpdateOneRecFileIdx(const std::string& package, DWORD fileID, const ONE_FILE_IDX& idx, bool queue,
                             HANDLE event, int closed, const WriteMark& mark = WriteMark{},
                             DWORD fromSeg = CVykStoreRuntimeHelper::kLastSeg, bool flush = false);
    BOOL CheckAssignedDisk();
    CValidFilesManagement& Files() { return files_; }

    // Bounded wait of FlushData for the index thread.
    static constexpr DWORD kFlushWaitMs = 30000;

private:
    static void UpdateIndexCallBack(WORD cid, int force, int closed, const WriteMark& mark, void* self);
    static void WriteErrorCallBack(WORD cid, const char* path, int code, void* self);
    static DWORD WINAPI CheckDiskThread(LPVOID p);
    static DWORD WINAPI WriteIndexThread(LPVOID p);
    std::shared_ptr<CWriteSession> Find(WORD cid);
    // The index updates due by time, whatever the bitrate (run by the disk check thread).
    void FlushDueSessions();
    // Sound: the disk answered; Failed: the disk failed the check (`reason` says which step); Full:
    // the volume has no room (no faulty disk); Unchecked: the check itself could not run (no file
    // handle left), which tells nothing of the disk.
    enum class DiskCheck { Sound, Failed, Full, Unchecked };
    DiskCheck CheckOneDisk(char letter, int& reason);

    CDataBufManage<IndexUpdateBuffer> indexBufs_;
    std::atomic<LONG> running_{0};
    CVykStoreRuntimeHelper* helper_ = nullptr;
    CWriteWrap writer_;
    CValidFilesManagement files_;
    CLock normalLock_;
    std::map<WORD, std::shared_ptr<CWriteSession>> normal_;
    std::set<WORD> opening_; // cameras whose session is opening (under normalLock_)
    CLock reuseLock_;
    std::map<WORD, std::shared_ptr<CWriteSession>> reuse_;
    HANDLE checkThread_ = nullptr;
    HANDLE indexThread_ = nullptr;
    BYTE accessTest_[4096];
    std::atomic<LONG> checkNow_{0};
    ULONGLONG checkStartMs_ = 0;
};

} // namespace quarvane
