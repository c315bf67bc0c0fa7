// The record store library: prepared recording disks, write sessions per camera and read sessions
// by camera and time. One store manager is created with NewDiskClass, opened with Initialize and
// destroyed with DelDiskClass after Release.
#pragma once

#include "platform/win32/types.h"

#define QUARVANE_API extern "C" __attribute__((visibility("default")))

// Results of the store.
#define STOR_EXE_SUCCESS 1
#define STOR_EXE_FAILED 0
#define STOR_NOT_INIT (-1)
#define STOR_RECID_HAS_EXIST (-3)
#define STOR_LOAD_INDEX_FAIL (-4)
#define STOR_DISK_UNFORMATTED (-5)
#define STOR_HAS_INIT (-6)
#define STOR_CREATE_THREAD_FAIL (-7)
#define STOR_RECID_NOT_OPEN (-10)
#define STOR_HEADLEN_ERROR (-15)
#define STOR_ALLOC_MEM_FAILED (-16)
#define SERVICE_PARAM_ERROR (-17)
#define STOR_MGR_INIT_FAIL (-18)
#define STOR_RECID_ERROR (-19)
#define STOR_WRITE_META_FAIL (-20)
#define STOR_SWITCH_FILE_FAIL (-21)
#define STOR_META_TOO_LONG (-22)
#define STOR_BAD_MAJOR_TYPE (-23)
#define STOR_BAD_DATA_TYPE (-24)
#define STOR_WRITE_IFRAME_FAIL (-25)
#define STOR_WRITE_IVIDEO_FAIL (-26)
#define STOR_WRITE_VIDEO_FAIL (-27)
#define STOR_NO_REC_FILE (-28)
#define STOR_WRITESESSION_INIT_FAIL (-29)
#define STOR_SESSION_NOT_OPEN (-30)
#define STOR_SEGMENT_NOT_FOUND (-31)
#define STOR_OPEN_FILE_FAIL (-32)
#define STOR_READ_FILE_FAIL (-33)
#define STOR_BUF_TOO_SMALL (-34)
#define STOR_IFRAME_NOT_FOUND (-35)
#define STOR_NO_IFRAME_READ (-36)
#define STOR_IFRAME_INFO_FAIL (-37)
#define STOR_BAD_DIRECTION (-38)
#define STOR_TASKS_REACH_LIMIT (-39)
#define STOR_SESSION_HAS_OPEN (-40)
#define STOR_BAD_ITEMS_NUM (-41)
#define STOR_NO_MORE_SEGMENT (-42)
// The drive table has lines that name no drive (each is written to the log with its file and line).
#define STOR_DRIVE_TABLE_BAD (-43)
// A disk's drive letter is not in the drive table, or the folder it names does not exist.
#define STOR_DRIVE_MISSING (-44)
// A disk's store is open in another program (or another opening): its files are not shared.
#define STOR_DISK_IN_USE (-45)
// The lock file of a disk's store folder could not be opened or locked (the log says why).
#define STOR_DISK_LOCK_FAIL (-46)

// Codes of the error callback.
#define STOR_DISK_ERROR 10001
#define STOR_INDEX_ERROR 10002
#define STOR_FATAL_ERROR 10003
#define STOR_GENERAL_ERROR 10006
#define STOR_DISK_FULL 10008

// Data kinds of WriteMediaData.
#define STOR_DATA_IFRAME 1
#define STOR_DATA_OTHER 2
#define STOR_DATA_HEADER 3

#define STOR_STREAM_HEADER_LEN 40

class IVykStore;

// (store manager, userData, flag, error code, text or null)
typedef void (*SysStoreErrorCallBack)(IVykStore* store, DWORD userData, int flag, int errorCode,
                                      const char* text);

struct SERVICE_PARAM {
    BYTE diskNum;
    DWORD userData;
    DWORD maxRecordTasks;
    DWORD maxPlaybackTasks;
    char diskLetters[26];
    DWORD diskFullAlarm;
    SysStoreErrorCallBack pErrorCb;
};

struct STOR_DATE {
    WORD year;
    WORD month;
    WORD day;
};
static_assert(sizeof(STOR_DATE) == 6);

// One segment found by a media read session.
struct SEGMENT_READ_INFO {
    SEGMENT_READ_INFO* segID;
    BYTE type;
    BYTE reserved[3];
    DWORD dataLen;
    DWORD mark;
    UINT64 beginTime;
    UINT64 endTime;
    DWORD stateFlag;
    DWORD alwaysOne;
    DWORD fileParity;
    char fileName[64];
    SEGMENT_READ_INFO* next;
    SEGMENT_READ_INFO* prev;
};

// One meta item found by a meta read session.
struct EXINFO {
    DWORD length;
    WORD majorType;
    WORD minorType;
    BYTE* data;
    EXINFO* prev;
    EXINFO* next;
};

struct META_QUERY_PARAM {
    WORD major_type;
    WORD minorType;
    INT64 start;
    INT64 end;
    DWORD itemsNum;
    BYTE channel;
};

typedef UINT_PTR HREADSESSION;

class IVykStore {
public:
    virtual int Initialize(const SERVICE_PARAM* param) = 0;
    virtual BOOL Release() = 0;
    virtual int OpenWriteSession(WORD cameraID, const BYTE* header, DWORD headerLen) = 0;
    virtual int WriteMediaData(WORD cameraID, const BYTE* data, DWORD len, DWORD dataType, BYTE recType) = 0;
    virtual int WriteMetaData(WORD cameraID, const BYTE* data, DWORD len, DWORD majorType,
                              DWORD minorType) = 0;
    virtual int SwitchSegment(WORD cameraID) = 0;
    virtual BOOL FlushData(WORD cameraID) = 0;
    virtual BOOL CloseWriteSession(WORD cameraID) = 0;
    virtual BOOL CheckVideoByDate(const STOR_DATE* date) = 0;
    virtual HREADSESSION OpenReadSession(WORD cameraID, BYTE recTypeMask, INT64 start, INT64 end) = 0;
    virtual int GetSegmentList(HREADSESSION session, SEGMENT_READ_INFO** list, INT64* start, INT64* end) = 0;
    virtual int ReadVideoData(HREADSESSION session, SEGMENT_READ_INFO* segID, DWORD mode, DWORD offset,
                              BYTE* buffer, DWORD len) = 0;
    virtual BOOL SeekVideoByTime(HREADSESSION session, INT64 time, SEGMENT_READ_INFO** segID,
                                 DWORD* offset) = 0;
    virtual int ReadIFrameData(HREADSESSION session, DWORD direction, INT64 time, BYTE* buffer,
                               DWORD* len) = 0;
    virtual int ReadNextIFrameData(HREADSESSION session, BYTE* buffer, DWORD* len) = 0;
    virtual BOOL CloseReadSession(HREADSESSION session) = 0;
    virtual HREADSESSION OpenReadMetaSession(const META_QUERY_PARAM* query) = 0;
    virtual int GetMetaList(HREADSESSION session, EXINFO** list, int* more) = 0;
    virtual BOOL CloseReadMetaSession(HREADSESSION session) = 0;
    virtual DWORD GetLoopRecordFiles() = 0;
    virtual void GetDiskSpace(double* total, double* blank) = 0;
    virtual UINT64 GetTimeMark() = 0;
    virtual void SetDiskFullAlarm(DWORD value) = 0;
    // For a reader that has the segment's stream data sent straight from its record file: a handle
    // of the caller's own to the file (closed with CloseHandle), in `position` the file offset of the
    // data at `offset`, and as result the bytes of the data from there, at most len (0 past the data,
    // with no handle; -1 on failure; -2 while the store is busy writing). The file holds those bytes
    // while SegmentStillStored answers TRUE: once the store takes the file for new recordings, a
    // holder of the handle reads the new ones.
    virtual int OpenVideoFile(HREADSESSION session, SEGMENT_READ_INFO* segID, DWORD offset, DWORD len,
                              HANDLE* file, UINT64* position) = 0;
    // Whether the segment's record file still holds the recording the session listed it from.
    virtual BOOL SegmentStillStored(HREADSESSION session, SEGMENT_READ_INFO* segID) = 0;

    virtual ~IVykStore() = default;
};

QUARVANE_API int NewDiskClass(IVykStore** store);
QUARVANE_API int DelDiskClass(IVykStore** store);

// Disk preparation.
QUARVANE_API int FormatDisk(char letter, unsigned reserveMb);
QUARVANE_API int CancelFormatDisk(char letter);
QUARVANE_API int GetFormatProgress(char letter);
QUARVANE_API int GetFormatedSpace(char letter);
QUARVANE_API double GetFormatSpaceEx(char letter);
QUARVANE_API double CalculateFormatedSpace(char letter);

// Disk check: 0 no store, 1 damaged, 2 sound, 3 used by an open store, STOR_DISK_READ_ONLY sound as
// far as it can be read but not writable (a read-only file system, or no rights to its files): no
// repair or preparation can mend that; a store opened with it plays its recordings back and records
// nothing there (and the check of a disk an open store plays back only answers so, not 3).
QUARVANE_API int CheckDisk(char letter);
#define STOR_DISK_READ_ONLY 4

// Disk repair, in a background thread per letter: 1 started; 0 a repair of the letter runs, the
// disk is used by an open store, or the thread could not be started.
QUARVANE_API int FixFormatedDisk(char letter);
QUARVANE_API int CancelFixDisk(char letter);
QUARVANE_API int GetFixProgress(char letter);
// Outcome of the letter's last repair (letter as passed to the repair): 0 none has ended yet,
// FIX_RESULT_OK, or the first failure met.
QUARVANE_API int GetFixError(char letter);

#define FIX_RESULT_OK 1
#define FIX_NO_STORE 2       // no store folder on the disk
#define FIX_LIST_FAILED 3    // the store folder could not be listed
#define FIX_BAD_PACKAGE 4    // a package could not be mended and was left out of the package table
#define FIX_PACKAGE_GAP 5    // the package numbers found do not run from 0 without gaps
#define FIX_REC_FILE 6       // a lost record file could not be created anew
#define FIX_TABLE_WRITE 7    // the new package table could not be written
#define FIX_CANCELLED 8      // cancelled; the old package table was kept
#define FIX_NO_PACKAGE 9     // no package could be repaired; the old package table was kept
#define FIX_RAW_VOLUME 10    // FAT32 repair: the raw volume could not be opened or laid out again
#define FIX_INDEX_REBUILT 11 // mended; index entries (or a whole index) were found anew in the record files
// Mended, but both index copies had lost the camera of some files' recordings: those recordings are
// kept in the store under no camera (found by no camera's search) until they are written over in turn.
#define FIX_CAMERA_LOST 12

// FAT32 preparation of the raw volume and repair of a disk prepared that way.
QUARVANE_API int FormatDiskByFat32(char letter, unsigned reserveMb);
QUARVANE_API int FixFormatedDiskByFat32(char letter);
// Outcome of the letter's last FAT32 preparation: 0 none ended, 1 success, else an error below.
QUARVANE_API int GetFormateError(char letter);

#define FAT32_ERR_LOCK 8      // the volume could not be locked (mounted or held)
#define FAT32_ERR_OPEN 9      // the raw volume could not be opened
#define FAT32_ERR_GEOMETRY 10 // its geometry could not be read
#define FAT32_ERR_BUFFER 11   // no sector buffer
#define FAT32_ERR_LAYOUT 12   // laying out the store failed
#define FAT32_ERR_SIZE 13     // the volume's size or sector size does not fit FAT32 with 64 KB clusters
#define FAT32_ERR_NOT_STORE                                                                                  \
    14                      // the volume holds no store FAT32 file system (boot sector, type, cluster, label)
#define FAT32_ERR_IN_USE 15 // the file system is marked in use (mounted or not cleanly dismounted)
#define FAT32_ERR_TRANSFER 16 // a read or write of the volume failed
#define FAT32_ERR_NO_ROOM 17  // the layout does not fit the volume
#define FAT32_ERR_OTHER 99
#define FAT32_ERR_INDEX_WRITE 10003 // the package table or an index head could not be written
