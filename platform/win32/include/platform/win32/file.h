// Files and folders: handles to disk files (synchronous, overlapped and unbuffered I/O), file
// pointers and sizes, attributes, times, copying, moving, deleting and folder listings.
// Paths are Windows paths of the program (drive letters from the drive table, backslashes, GBK
// names) or plain Linux paths.
#pragma once

#include "platform/win32/error.h"
#include "platform/win32/types.h"

#ifndef ERROR_NOT_SAME_DEVICE
#define ERROR_NOT_SAME_DEVICE 17L
#endif
#ifndef ERROR_NOT_LOCKED
#define ERROR_NOT_LOCKED 158L
#endif
#ifndef ERROR_FILENAME_EXCED_RANGE
#define ERROR_FILENAME_EXCED_RANGE 206L
#endif
#ifndef ERROR_FILE_TOO_LARGE
#define ERROR_FILE_TOO_LARGE 223L
#endif
#ifndef ERROR_IO_DEVICE
#define ERROR_IO_DEVICE 1117L
#endif
#ifndef ERROR_REQUEST_ABORTED
#define ERROR_REQUEST_ABORTED 1235L
#endif

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define GENERIC_EXECUTE 0x20000000u
#define GENERIC_ALL 0x10000000u
#define FILE_READ_DATA 0x0001u
#define FILE_WRITE_DATA 0x0002u
#define FILE_APPEND_DATA 0x0004u
#define FILE_READ_ATTRIBUTES 0x0080u
#define FILE_WRITE_ATTRIBUTES 0x0100u
#define DELETE 0x00010000u

#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define FILE_SHARE_DELETE 0x00000004u

#define CREATE_NEW 1u
#define CREATE_ALWAYS 2u
#define OPEN_EXISTING 3u
#define OPEN_ALWAYS 4u
#define TRUNCATE_EXISTING 5u

#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_HIDDEN 0x00000002u
#define FILE_ATTRIBUTE_SYSTEM 0x00000004u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020u
#define FILE_ATTRIBUTE_DEVICE 0x00000040u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100u
#define FILE_ATTRIBUTE_SPARSE_FILE 0x00000200u
#define FILE_ATTRIBUTE_COMPRESSED 0x00000800u
#define FILE_ATTRIBUTE_OFFLINE 0x00001000u
#define FILE_ATTRIBUTE_NOT_CONTENT_INDEXED 0x00002000u
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu

#define FILE_FLAG_WRITE_THROUGH 0x80000000u
#define FILE_FLAG_OVERLAPPED 0x40000000u
#define FILE_FLAG_NO_BUFFERING 0x20000000u
#define FILE_FLAG_RANDOM_ACCESS 0x10000000u
#define FILE_FLAG_SEQUENTIAL_SCAN 0x08000000u
#define FILE_FLAG_DELETE_ON_CLOSE 0x04000000u
#define FILE_FLAG_BACKUP_SEMANTICS 0x02000000u

#define INVALID_FILE_SIZE 0xFFFFFFFFu
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu
#define FILE_BEGIN 0u
#define FILE_CURRENT 1u
#define FILE_END 2u

#define FILE_TYPE_UNKNOWN 0x0000u
#define FILE_TYPE_DISK 0x0001u
#define FILE_TYPE_CHAR 0x0002u
#define FILE_TYPE_PIPE 0x0003u

#define MOVEFILE_REPLACE_EXISTING 0x00000001u
#define MOVEFILE_COPY_ALLOWED 0x00000002u
#define MOVEFILE_DELAY_UNTIL_REBOOT 0x00000004u
#define MOVEFILE_WRITE_THROUGH 0x00000008u

#define COPY_FILE_FAIL_IF_EXISTS 0x00000001u
#define PROGRESS_CONTINUE 0u
#define PROGRESS_CANCEL 1u
#define PROGRESS_STOP 2u
#define PROGRESS_QUIET 3u
#define CALLBACK_CHUNK_FINISHED 0x00000000u
#define CALLBACK_STREAM_SWITCH 0x00000001u

// An OVERLAPPED is in flight while Internal holds ERROR_IO_PENDING; afterwards Internal holds the
// operation's error code (0 for success) and InternalHigh the bytes transferred.
#define HasOverlappedIoCompleted(lpOverlapped)                                                               \
    (__atomic_load_n(&(lpOverlapped)->Internal, __ATOMIC_ACQUIRE) != static_cast<ULONG_PTR>(ERROR_IO_PENDING))

typedef struct _WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    CHAR cFileName[MAX_PATH];
    CHAR cAlternateFileName[14];
} WIN32_FIND_DATAA, WIN32_FIND_DATA, *PWIN32_FIND_DATA, *LPWIN32_FIND_DATA, *LPWIN32_FIND_DATAA;

typedef struct _WIN32_FILE_ATTRIBUTE_DATA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
} WIN32_FILE_ATTRIBUTE_DATA, *LPWIN32_FILE_ATTRIBUTE_DATA;

typedef struct _BY_HANDLE_FILE_INFORMATION {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD dwVolumeSerialNumber;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD nNumberOfLinks;
    DWORD nFileIndexHigh;
    DWORD nFileIndexLow;
} BY_HANDLE_FILE_INFORMATION, *LPBY_HANDLE_FILE_INFORMATION;

typedef enum _GET_FILEEX_INFO_LEVELS { GetFileExInfoStandard, GetFileExMaxInfoLevel } GET_FILEEX_INFO_LEVELS;

typedef DWORD(CALLBACK* LPPROGRESS_ROUTINE)(LARGE_INTEGER totalFileSize, LARGE_INTEGER totalBytesTransferred,
                                            LARGE_INTEGER streamSize, LARGE_INTEGER streamBytesTransferred,
                                            DWORD streamNumber, DWORD callbackReason, HANDLE sourceFile,
                                            HANDLE destinationFile, LPVOID data);

// Handles.
HANDLE CreateFile(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                  DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile);
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, LPOVERLAPPED overlapped);
[[nodiscard]] BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
                             LPOVERLAPPED overlapped);
BOOL GetOverlappedResult(HANDLE file, LPOVERLAPPED overlapped, LPDWORD bytesTransferred, BOOL wait);
BOOL CancelIo(HANDLE file);
BOOL CancelIoEx(HANDLE file, LPOVERLAPPED overlapped);
DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD moveMethod);
BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER newPosition, DWORD moveMethod);
DWORD GetFileSize(HANDLE file, LPDWORD fileSizeHigh);
BOOL GetFileSizeEx(HANDLE file, PLARGE_INTEGER fileSize);
[[nodiscard]] BOOL SetEndOfFile(HANDLE file);
[[nodiscard]] BOOL FlushFileBuffers(HANDLE file);
DWORD GetFileType(HANDLE file);
// Attributes, times, size, links and identity (device and inode) of an open file or folder.
BOOL GetFileInformationByHandle(HANDLE file, LPBY_HANDLE_FILE_INFORMATION information);
BOOL GetFileTime(HANDLE file, LPFILETIME creation, LPFILETIME lastAccess, LPFILETIME lastWrite);
BOOL SetFileTime(HANDLE file, const FILETIME* creation, const FILETIME* lastAccess,
                 const FILETIME* lastWrite);
// Sets the valid data length of a file whose size was set with SetEndOfFile: the space is reserved
// at once (fallocate). On a drive the table marks sparse the file stays sparse and the call fails
// with ERROR_PRIVILEGE_NOT_HELD, as it does without the volume-maintenance privilege.
[[nodiscard]] BOOL SetFileValidData(HANDLE file, LONGLONG validDataLength);
// Byte-range locks of an open file, held by the handle (another handle conflicts, in this process as
// in another) until unlocked or closed; a process that dies drops its locks. Ranges may pass the end
// of the file. An exclusive lock excludes every other lock of its bytes, a shared one only exclusive
// ones; with LOCKFILE_FAIL_IMMEDIATELY a lock that is held elsewhere fails at once with
// ERROR_LOCK_VIOLATION, without it the call waits.
#define LOCKFILE_FAIL_IMMEDIATELY 0x00000001
#define LOCKFILE_EXCLUSIVE_LOCK 0x00000002
[[nodiscard]] BOOL LockFileEx(HANDLE file, DWORD flags, DWORD reserved, DWORD bytesLow, DWORD bytesHigh,
                              LPOVERLAPPED overlapped);
BOOL UnlockFileEx(HANDLE file, DWORD reserved, DWORD bytesLow, DWORD bytesHigh, LPOVERLAPPED overlapped);

// Names.
BOOL DeleteFile(LPCSTR fileName);
[[nodiscard]] BOOL MoveFile(LPCSTR existingFileName, LPCSTR newFileName);
[[nodiscard]] BOOL MoveFileEx(LPCSTR existingFileName, LPCSTR newFileName, DWORD flags);
[[nodiscard]] BOOL CopyFile(LPCSTR existingFileName, LPCSTR newFileName, BOOL failIfExists);
[[nodiscard]] BOOL CopyFileEx(LPCSTR existingFileName, LPCSTR newFileName, LPPROGRESS_ROUTINE progress,
                              LPVOID data, LPBOOL cancel, DWORD copyFlags);
BOOL CreateDirectory(LPCSTR pathName, LPSECURITY_ATTRIBUTES security);
BOOL RemoveDirectory(LPCSTR pathName);
DWORD GetFileAttributes(LPCSTR fileName);
BOOL GetFileAttributesEx(LPCSTR fileName, GET_FILEEX_INFO_LEVELS level, LPVOID fileInformation);
BOOL SetFileAttributes(LPCSTR fileName, DWORD attributes);
namespace win32 {
// Gives only the owner of a file access to it (read and write), as an owner-only access list does:
// for files that hold secrets.
BOOL RestrictToOwner(LPCSTR fileName);
// Makes the file system give the first `bytes` of an open file their blocks now (a sparse drive's
// files included), so that later writes there cannot find the volume full; the file's size does not
// change when it is at least that long. ERROR_DISK_FULL when the volume cannot hold them. On a drive
// the table marks thin nothing is reserved and the call succeeds.
[[nodiscard]] BOOL ReserveFileSpace(HANDLE file, ULONGLONG bytes);
} // namespace win32

// Listings: "dir\\*.*" lists everything (with "." and ".."), "dir\\*.ext" by extension; the
// match ignores case.
HANDLE FindFirstFile(LPCSTR fileName, LPWIN32_FIND_DATA findData);
BOOL FindNextFile(HANDLE find, LPWIN32_FIND_DATA findData);
BOOL FindClose(HANDLE find);

// Folders.
DWORD GetTempPath(DWORD bufferLength, LPSTR buffer);
// The Windows folder: always "C:\\WINDOWS", so that drive C: of the drive table is the system disk.
// Its length, or the size needed (with the terminating zero) when the buffer is too small.
UINT GetWindowsDirectory(LPSTR buffer, UINT size);
// A new folder in the temporary folder that only the program's user may enter, named `prefix`
// followed by six random characters and made atomically (no other folder, file or link of that name
// is ever taken over). Writes its path with a trailing separator and returns its length; 0 on
// failure, with ERROR_INSUFFICIENT_BUFFER when the buffer is too small (the folder is then not made).
DWORD CreatePrivateTempFolder(LPCSTR prefix, DWORD bufferLength, LPSTR buffer);
// Removes a folder with everything in it, depth first. Links inside are removed as links and never
// followed; a folder path that is itself a link is refused (ERROR_DIRECTORY) and left alone. Returns
// FALSE when anything could not be removed (the rest is removed still).
BOOL DeleteFolderTree(LPCSTR pathName);
DWORD GetCurrentDirectory(DWORD bufferLength, LPSTR buffer);
BOOL SetCurrentDirectory(LPCSTR pathName);
DWORD GetFullPathName(LPCSTR fileName, DWORD bufferLength, LPSTR buffer, LPSTR* filePart);
// The path of an open file or folder with every link resolved, as the file system names it now.
// Returns its length, or the size needed (with the terminating zero) when the buffer is too small;
// 0 on failure. Flags: FILE_NAME_NORMALIZED (0) only.
#define FILE_NAME_NORMALIZED 0x0
DWORD GetFinalPathNameByHandle(HANDLE file, LPSTR buffer, DWORD bufferLength, DWORD flags);
#define GetFinalPathNameByHandleA GetFinalPathNameByHandle

#define CreateFileA CreateFile
#define DeleteFileA DeleteFile
#define MoveFileA MoveFile
#define MoveFileExA MoveFileEx
#define CopyFileA CopyFile
#define CopyFileExA CopyFileEx
#define CreateDirectoryA CreateDirectory
#define RemoveDirectoryA RemoveDirectory
#define GetFileAttributesA GetFileAttributes
#define GetFileAttributesExA GetFileAttributesEx
#define SetFileAttributesA SetFileAttributes
#define FindFirstFileA FindFirstFile
#define FindNextFileA FindNextFile
#define GetTempPathA GetTempPath
#define GetWindowsDirectoryA GetWindowsDirectory
#define GetCurrentDirectoryA GetCurrentDirectory
#define SetCurrentDirectoryA SetCurrentDirectory
#define GetFullPathNameA GetFullPathName
