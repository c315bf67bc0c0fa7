// Disc writer: builds an ISO 9660 image (with Rock Ridge and Joliet names) of a list of files and
// folders and writes it to an image file, or burns it to an optical drive when one is named in the
// settings. No drive is touched otherwise.
//
// Settings (environment):
//   TAVO_DISC_IMAGE   the image file to write; a value ending in '/' names a folder that takes
//                     "<label>.iso". Default: "<program folder>/DiscImages/<label>.iso".
//   TAVO_DISC_DEVICE  an optical drive to offer besides the image file (e.g. /dev/sr0).
//
// The calls report through the callbacks given to CDModuleInit, on the calling thread: CDShow lists
// the drives through the device callback before it returns; CDWrite reports its steps through the
// status and progress callbacks and its end through the finish callback.
#pragma once

#include "platform/win32/types.h"

#include <map>
#include <string>

// Name on the disc -> path of the file or folder (program paths and names, GBK text).
typedef std::map<std::string, std::string> CDFileMap;

// amount -1: `total` is a step code (CD_STEP_*); else `amount` of `total` 2048-byte blocks are
// written, `seconds` after the write began.
typedef void (*CDProgressCallback)(int amount, int total, int seconds, int reserved);
typedef void (*CDStatusCallback)(int reserved, int code);
// result >= 0 written, < 0 failed; done is 1.
typedef void (*CDFinishCallback)(int result, int done);
typedef void (*CDDeviceCallback)(const char* name, DWORD value);

// Status codes.
#define CD_STATUS_INIT_DRIVE 1 // preparing the drive or the image file
#define CD_STATUS_BUILD 2      // gathering the files
#define CD_STATUS_NO_DRIVE 3   // no drive, or the drive cannot be used
// Step codes of the progress callback.
#define CD_STEP_VALIDATE 0
#define CD_STEP_FORMAT 1
#define CD_STEP_INIT 2
#define CD_STEP_OPC 3
#define CD_STEP_WRITE 4
#define CD_STEP_CLOSE 5
#define CD_STEP_DONE 6

// Item values of the drives CDShow lists.
#define CD_DEVICE_IMAGE 1u
#define CD_DEVICE_DRIVE 2u

// Keeps the callbacks and the caller's file map (read when CDWrite begins). Fails (0) while a write
// runs. `message` and `window` are kept for the caller's reference; nothing is posted.
int CDModuleInit(UINT message, void* window, CDFileMap* files, CDProgressCallback progress,
                 CDStatusCallback status, CDFinishCallback finish, CDDeviceCallback device);
// Lists the drives through the device callback: the image file, then the named drive when it exists.
int CDShow(int mode);
// Chooses the drive of that item value for the next write; 0 for an unknown value.
int CDGetDeviceIndex(DWORD value);
// Writes the files of the map with `label` as the volume name (at most 32 characters kept); returns
// when done: 1 written, 0 not started (not initialised, or another write runs), -1 failed or
// stopped. A write stopped by CDDestoryIt reports no finish.
int CDWrite(const char* label);
// Ends the library: a running write stops at its next block (the caller waits for CDWrite to
// return), and CDWrite does nothing until CDModuleInit is called again.
int CDDestoryIt();
