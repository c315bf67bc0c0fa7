// Chooses the record file a write session writes next: blank files first, then the file whose
// recordings end earliest; remembers each camera's last file.
#pragma once

#include "runtime_helper.h"

#include <atomic>
#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace quarvane {

struct ValidFile {
    std::string package;
    FILE_IDX_RECORD rec{};
    std::string Path() const { return RecFilePath(package, rec.fileID); }
    bool operator==(const ValidFile& o) const { return package == o.package && rec.fileID == o.rec.fileID; }
};

// The file each camera took last: among the files holding recordings that no session holds, the
// one with the greatest endTime, on equal times the one that begins later; disks with an error mark
// are left out.
std::map<WORD, ValidFile> LastFileOfEachCamera(CVykStoreRuntimeHelper* helper);
// The same for each disk: the file each camera took last there. After a camera moved off a failing
// disk, its file there was still in use when the disk went.
std::vector<ValidFile> LastFileOfEachCameraOnEachDisk(CVykStoreRuntimeHelper* helper);

class CValidFilesManagement {
public:
    ~CValidFilesManagement() { Release(); }
    int Init(CVykStoreRuntimeHelper* helper);
    int Release();
    // The next file to write: one of a disk found full only when no other disk has one. With
    // `otherThan`, only a file of another disk not found full; never the file at path `leaving`.
    BOOL GetValidFile(ValidFile& out, char otherThan = 0, const std::string& leaving = {});
    // The camera's last file, signed used, for the camera to write on in it at start; none while
    // another camera holds or takes it, or it is being reserved ahead.
    bool GetLastFileByChan(WORD cid, ValidFile& out);
    // Signs the camera's previous file used again when it still holds the camera's recording and is
    // free to be written on (as GetLastFileByChan).
    BOOL CheckFileNotChangedAndSignedUsed(const std::string& package, DWORD fileID,
                                          const FILE_IDX_RECORD& rec);
    BOOL IsFileSignedUsed(const std::string& package, DWORD fileID);
    void SignFileUsed(const std::string& package, DWORD fileID);
    void UnsignFileUsed(const std::string& package, DWORD fileID);
    void RemoveDiskFiles(char letter);
    // The disk was found full: for a while its files are taken only when no other disk has one
    // (its candidates dropped, so that the list fills from other disks), and sessions writing there
    // move to another disk.
    void NoteDiskFull(char letter);
    bool IsDiskFull(char letter);
    void SearchValidFile();
    BOOL RefreshValidFiles();
    size_t CandidateCount();
    // Cameras waiting now for the file being reserved ahead.
    size_t Waiting();

private:
    static DWORD WINAPI FindValidFilesThread(LPVOID p);
    void RaiseDiskFullIfDue();
    // With lock_ held: whether the disk was found full and is still passed over (its files are the
    // last choice).
    bool PassedOver(char letter, ULONGLONG now) const;
    // With lock_ held: whether a reservation on the disk failed for want of room a short while ago
    // (files reserved ahead there are still taken; no other is reserved until then).
    bool NoRoom(char letter, ULONGLONG now) const;
    // Gives the files to be taken next their blocks on this thread, ahead of need: as many as
    // cameras may start at once (maxRecordTasks), and one more than the files in use. Taking a file
    // then finds it reserved, and a file system without fallocate does not have 256 MB of zeros
    // written on a camera's thread.
    void ReserveAhead();
    // With lock_ held: adds the files of the disks found full (fullDisks) or of the others to the
    // candidates; disks that failed their check are left out.
    void AddCandidates(bool fullDisks, ULONGLONG now);
    // With lock_ held: the candidate to take next among those of the disks found full (fullDisks) or
    // of the others, none of disk `otherThan` nor the file at `leaving` (list_.end() when none);
    // foundFull when a disk was found full on the way, whose candidates then left the list.
    std::list<ValidFile>::iterator PickCandidate(bool fullDisks, char otherThan, const std::string& leaving,
                                                 bool& foundFull);
    // With lock_ held (let go while the space is given): gives the candidate its space on this
    // thread. Done: `it` names the candidate again; Full: the disk has no room (then raised as disk
    // full, and its files are the last choice for a while: foundFull); Gone: the candidate left the
    // list or was signed used meanwhile.
    enum class Reserve { Done, Full, Gone };
    Reserve ReserveHere(std::list<ValidFile>::iterator& it, bool& foundFull);
    // With lock_ held: whether a camera may write on in the file it wrote last: no session holds it,
    // and no camera is taking it nor is it being reserved ahead (a camera may be waiting for that).
    bool FreeToGoOn(const std::string& package, DWORD fileID);
    // With lock_ held: waits (letting go of the lock meanwhile) while the file is being reserved ahead.
    void WaitWhileReserving(const std::string& path);

    std::atomic<LONG> running_{0};
    CVykStoreRuntimeHelper* helper_ = nullptr;
    HANDLE thread_ = nullptr;
    std::list<ValidFile> list_;
    CLock lock_;
    size_t minimum_ = 0;
    size_t capacity_ = 0;
    std::map<WORD, ValidFile> lastFile_;
    std::map<char, ULONGLONG> fullUntil_;   // disks found full: their files are the last choice until then
    std::map<char, ULONGLONG> noRoomUntil_; // disks where a reservation failed for want of room
    std::set<std::string> reserved_;        // candidates reserved ahead
    std::string reserving_;                 // the candidate being reserved ahead now
    std::set<std::string> taking_;          // candidates a taking session is reserving now
    size_t waiting_ = 0;                    // cameras waiting for it
    size_t inUse_ = 0;                      // files signed used
    HANDLE wake_ = nullptr;                 // wakes the thread to reserve ahead (or to end)
    HANDLE reservedEvent_ = nullptr;        // set when a reservation ahead ends
    static constexpr ULONGLONG kFullRetryMs = 10000;
};

} // namespace quarvane
