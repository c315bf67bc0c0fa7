/* Device network SDK: a client of the device protocol (see sdk/ombra/PROTOCOL.md).
 * Plain C exports; every call may be made from any thread. Callbacks run on SDK threads. */
#ifndef OMBRA_SDK_H
#define OMBRA_SDK_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define OMBRA_API __attribute__((visibility("default")))

/* Error codes of OMBRA_GetLastError. */
#define OMBRA_NOERROR 0
#define OMBRA_PASSWORD_ERROR 1  /* user name or password refused (also account bound elsewhere) */
#define OMBRA_NOT_INITIALISED 2 /* OMBRA_Init was not called */
#define OMBRA_CHANNEL_ERROR 3   /* the device refused the channel */
#define OMBRA_NO_RIGHT 4        /* the account lacks the right */
#define OMBRA_CONNECT_FAILED 7  /* the device could not be reached */
#define OMBRA_SEND_FAILED 8
#define OMBRA_RECV_FAILED 9
#define OMBRA_TIMEOUT 10  /* no (complete) answer in time */
#define OMBRA_BAD_DATA 11 /* an answer that does not fit its buffer or layout */
#define OMBRA_INVALID_HANDLE 12
#define OMBRA_NO_RESOURCE 13 /* handle table full */
#define OMBRA_PARAMETER_ERROR 17
#define OMBRA_TOO_MANY_CLIENTS 18
#define OMBRA_NOT_SUPPORTED 23 /* the device does not know the command */
#define OMBRA_FILE_ERROR 35
#define OMBRA_LOGIN_EXCHANGE 41 /* the login exchange broke off, was malformed or skipped the challenge */
#define OMBRA_NO_WINDOW_PLAY 43 /* windowed play, draw callbacks and DirectDraw are not available */
#define OMBRA_DEVICE_REFUSED 91 /* the device refused for another reason (media failure, busy) */
/* The login's account no longer exists: the device said so when the SDK logged in again for a
 * lost session (see OMBRA_EXCEPTION_RELOGIN_REFUSED). Every later request of the handle fails so. */
#define OMBRA_ACCOUNT_GONE 39

/* Exception types passed to the exception callback. The handle argument is the login's
 * alarm-channel handle (-1 when the login has none open). */
#define OMBRA_EXCEPTION_INTERACTION 0x8000
#define OMBRA_EXCEPTION_VOICE 0x8001
#define OMBRA_EXCEPTION_ALARM 0x8002
#define OMBRA_EXCEPTION_PREVIEW 0x8003
#define OMBRA_EXCEPTION_SERIAL 0x8004
#define OMBRA_EXCEPTION_PREVIEW_RECONNECT 0x8005
#define OMBRA_EXCEPTION_ALARM_RECONNECT 0x8006
#define OMBRA_EXCEPTION_SERIAL_RECONNECT 0x8007
/* The device said its refusal of the login's name and password is final (the account was deleted)
 * when the SDK logged in again for a lost session (handle -1): the login makes no further attempt
 * and its session keeper ends; log in anew. Other refusals are tried again after growing pauses. */
#define OMBRA_EXCEPTION_RELOGIN_REFUSED 0x8008

/* Message command of an alarm report: the buffer holds one OMBRA_ALARM_INFO. */
#define OMBRA_COMM_ALARM 0x1100

/* Data callback types. */
#define OMBRA_DATA_HEADER 1
#define OMBRA_DATA_STREAM 2

/* Link mode bit asking for the sub stream. */
#define OMBRA_LINK_SUB_STREAM 0x80000000u
#define OMBRA_LINK_UDP 0x00000001u /* stream data over UDP; the request connection carries keep-alives */

/* Upgrade states. */
#define OMBRA_UPGRADE_OK 1
#define OMBRA_UPGRADE_RUNNING 2
#define OMBRA_UPGRADE_FAILED 3
#define OMBRA_UPGRADE_NETWORK_BROKE 4
#define OMBRA_UPGRADE_LANGUAGE_MISMATCH 5

typedef struct {
    uint8_t serial[48];
    uint8_t alarmInputs;
    uint8_t alarmOutputs;
    uint8_t reserved;
    uint8_t deviceType; /* 253 is the station itself */
    uint8_t channelCount;
    uint8_t firstChannel;
} OMBRA_DEVICE_INFO;

typedef struct {
    int32_t channel;        /* device channel: first channel + camera index */
    uint32_t linkMode;      /* 0 main stream over TCP; bit 31 set: sub stream; bit 0 set: over UDP */
    void* playWindow;       /* must be null for now */
    char* multicastAddress; /* unused */
} OMBRA_CLIENT_INFO;

typedef struct {
    int32_t alarmType;  /* 0 input, 1 disk full, 2 video loss, 3 motion, 4 disk unformatted, 5 disk error,
                           6 tamper, 7 standard mismatch, 8 illegal access */
    int32_t alarmInput; /* 0-based input number of an input alarm */
    int32_t alarmOutput[4];
    int32_t relatedChannel[16];
    int32_t channelFlag[16]; /* index = 0-based channel */
    int32_t diskFlag[16];
} OMBRA_ALARM_INFO;

typedef struct {
    uint16_t pictureSize;
    uint16_t quality; /* 0 best, 1 better, 2 normal */
} OMBRA_JPEG_PARAM;

typedef int (*OMBRA_MessageCallback)(int32_t command, char* address, char* buffer, uint32_t length);
typedef void (*OMBRA_ExceptionCallback)(uint32_t type, int32_t login, int32_t handle, void* user);
typedef void (*OMBRA_RealDataCallback)(int32_t handle, uint32_t type, uint8_t* buffer, uint32_t size,
                                       void* user);
typedef void (*OMBRA_DrawCallback)(int32_t handle, void* dc, uint32_t user);

OMBRA_API int OMBRA_Init(void);
OMBRA_API int OMBRA_Cleanup(void);
OMBRA_API int OMBRA_SetConnectTime(uint32_t waitMs, uint32_t tries);
OMBRA_API int OMBRA_SetReconnect(uint32_t intervalMs, int enable);
OMBRA_API int OMBRA_SetDVRMessCallBack(OMBRA_MessageCallback callback);
OMBRA_API int OMBRA_SetExceptionCallBack_V30(uint32_t message, void* window, OMBRA_ExceptionCallback callback,
                                             void* user);
OMBRA_API uint32_t OMBRA_GetLastError(void);

OMBRA_API int32_t OMBRA_Login(const char* address, uint16_t port, const char* user, const char* password,
                              OMBRA_DEVICE_INFO* info);
OMBRA_API int OMBRA_Logout(int32_t login);

/* Live streams. Handles lie in 0..127. The 40-byte stream header is delivered as type 1 first once a
 * callback is set, and again after every reconnect. */
OMBRA_API int32_t OMBRA_RealPlay_V30(int32_t login, OMBRA_CLIENT_INFO* info, OMBRA_RealDataCallback callback,
                                     void* user, int blocked);
OMBRA_API int OMBRA_SetRealDataCallBack(int32_t handle, OMBRA_RealDataCallback callback, void* user);
OMBRA_API int OMBRA_StopRealPlay(int32_t handle);
/* An addition of ours: 1 while the live stream's connection runs, 0 while it is broken (from the
 * moment its 0x8003 exception is raised until the SDK has connected it again), -1 for an unknown
 * handle. The exceptions name only the login, so a client tells its broken streams by this. */
OMBRA_API int OMBRA_GetRealPlayState(int32_t handle);
OMBRA_API int OMBRA_RigisterDrawFun(int32_t handle, OMBRA_DrawCallback callback, uint32_t user);
OMBRA_API int32_t OMBRA_GetRealPlayerIndex(int32_t handle);
OMBRA_API int OMBRA_SetDDrawDevice(int32_t playerIndex, uint32_t monitor);
OMBRA_API int OMBRA_InitDDrawDevice(void);
OMBRA_API int OMBRA_ReleaseDDrawDevice(void);
OMBRA_API int OMBRA_ClientGetVideoEffect(int32_t handle, uint32_t* brightness, uint32_t* contrast,
                                         uint32_t* saturation, uint32_t* hue);
OMBRA_API int OMBRA_ClientSetVideoEffect(int32_t handle, uint32_t brightness, uint32_t contrast,
                                         uint32_t saturation, uint32_t hue);
OMBRA_API int OMBRA_MakeKeyFrame(int32_t login, int32_t channel);
OMBRA_API int OMBRA_MakeKeyFrameSub(int32_t login, int32_t channel);

/* Configuration blocks in their little-endian layout; the first word of the buffer is its size. */
OMBRA_API int OMBRA_GetDVRConfig(int32_t login, uint32_t command, int32_t channel, void* buffer,
                                 uint32_t size, uint32_t* returned);
OMBRA_API int OMBRA_SetDVRConfig(int32_t login, uint32_t command, int32_t channel, void* buffer,
                                 uint32_t size);

/* A station's IP channels: digital slot i (0..31) is its device channel first channel + 32 + i. */
typedef struct {
    uint8_t enabled;  /* a camera occupies the slot */
    uint8_t channel;  /* the camera's channel on its device, 1-based */
    uint16_t port;    /* the camera device's port */
    char address[16]; /* its IPv4 address, dotted text */
    char user[32];
    char password[32]; /* only sent: empty in what OMBRA_GetIPParaConfig reads; empty in a set keeps
                          the slot's, and is refused when the set moves the camera */
} OMBRA_IPCHANNEL;

typedef struct {
    OMBRA_IPCHANNEL digital[32];
    uint8_t analogEnabled[32]; /* the station's channels 0..31 that are in use */
} OMBRA_IPPARACFG;

OMBRA_API int OMBRA_GetIPParaConfig(int32_t login, OMBRA_IPPARACFG* config);
/* Puts the camera into digital slot `slot` (replacing the slot's camera), or with enabled 0 (or a
 * null camera) empties the slot. */
OMBRA_API int OMBRA_SetIPChannel(int32_t login, int32_t slot, const OMBRA_IPCHANNEL* camera);
/* The IP-camera protocols the device can add: up to `max` names (16 bytes each, NUL-terminated)
 * and their numbers; `count` gets how many the device has. */
OMBRA_API int OMBRA_GetIPCProtocolList(int32_t login, char (*names)[16], uint32_t* numbers, uint32_t max,
                                       uint32_t* count);

/* The channel's name as the device keeps it (GBK text, NUL-terminated, cut to size - 1), from the
 * channel information command 0x110010. */
OMBRA_API int OMBRA_GetChannelName(int32_t login, int32_t channel, char* name, uint32_t size);

OMBRA_API int OMBRA_CaptureJPEGPicture(int32_t login, int32_t channel, OMBRA_JPEG_PARAM* param,
                                       const char* fileName);
OMBRA_API int OMBRA_CaptureJPEGPicture_NEW(int32_t login, int32_t channel, OMBRA_JPEG_PARAM* param,
                                           char* buffer, uint32_t size, uint32_t* returned);

OMBRA_API int OMBRA_PTZControlWithSpeed_Other(int32_t login, int32_t channel, uint32_t command, uint32_t stop,
                                              uint32_t speed);
OMBRA_API int OMBRA_PTZPreset_Other(int32_t login, int32_t channel, uint32_t command, uint32_t preset);
OMBRA_API int OMBRA_PTZCruise_Other(int32_t login, int32_t channel, uint32_t command, uint8_t route,
                                    uint8_t point, uint16_t value);
OMBRA_API int OMBRA_PTZTrack_Other(int32_t login, int32_t channel, uint32_t command);
/* A track code with the track number (1..16; 0 none) in the request's parameter word. */
OMBRA_API int OMBRA_PTZTrackNum_Other(int32_t login, int32_t channel, uint32_t command, uint32_t track);
OMBRA_API int OMBRA_PTZSelZoomIn(int32_t realHandle, const int32_t* block5);

OMBRA_API int OMBRA_SetAlarmOut(int32_t login, int32_t output, int32_t value);
OMBRA_API int OMBRA_GetAlarmOut(int32_t login, uint8_t* states4);
OMBRA_API int32_t OMBRA_SetupAlarmChan(int32_t login);
OMBRA_API int OMBRA_CloseAlarmChan(int32_t handle);

/* Voice talk with a device. Without a callback the talk sends silence and drops what the device
   says. With one, the caller codes the audio: every frame the device sends (80 bytes of G.722.1 at
   16 kbit/s, 40 ms) reaches the callback on the talk's thread with flag 1, and the caller sends its
   own frames of the same size with OMBRA_VoiceComSendData. */
typedef void (*OMBRA_VoiceDataCallback)(int32_t handle, const char* data, uint32_t size, uint8_t flag,
                                        uint32_t user);
OMBRA_API int32_t OMBRA_StartVoiceCom(int32_t login, OMBRA_VoiceDataCallback callback, uint32_t user);
/* 1 when the frame went out; 0 for an unknown handle, a size other than 80 or a broken connection. */
OMBRA_API int OMBRA_VoiceComSendData(int32_t handle, const char* data, uint32_t size);
OMBRA_API int OMBRA_StopVoiceCom(int32_t handle);

/* Recordings of a station or device. Times are the device's local calendar time. */
typedef struct {
    uint32_t year, month, day, hour, minute, second;
} OMBRA_TIME;

typedef struct {
    char fileName[32];    /* the name OMBRA_PlayBackByName takes */
    OMBRA_TIME startTime; /* local time of the device */
    OMBRA_TIME stopTime;
    uint32_t fileSize; /* bytes of recorded stream */
} OMBRA_FIND_DATA;

/* Results of OMBRA_FindNextFile. */
#define OMBRA_FILE_SUCCESS 1000
#define OMBRA_FILE_NOFIND 1001
#define OMBRA_NOMOREFILE 1003

/* File types of a search: 0 schedule, 1 motion, 2 alarm, 6 manual, 0xFF all. */
#define OMBRA_FILE_ALL 0xFF

/* OMBRA_PlayBackControl commands. */
#define OMBRA_PLAYSTART 1 /* in: byte offset to start from (playback); downloads ignore it */
#define OMBRA_PLAYPAUSE 3
#define OMBRA_PLAYRESTART 4 /* resume after a pause */
#define OMBRA_PLAYSETPOS 12 /* in: position in percent (playback) */
#define OMBRA_PLAYGETPOS 13 /* out: percent sent so far; 100 when finished, 200 when it failed */

/* Playback data: type 1 the 40-byte stream header (first), type 2 recorded-stream data. */
typedef void (*OMBRA_PlayDataCallback)(int32_t handle, uint32_t type, uint8_t* buffer, uint32_t size,
                                       void* user);

/* Searches the recordings of a channel; the whole list is fetched here, OMBRA_FindNextFile hands out
 * one entry a call. Handles from 4000. */
OMBRA_API int32_t OMBRA_FindFile(int32_t login, int32_t channel, uint32_t fileType, const OMBRA_TIME* start,
                                 const OMBRA_TIME* stop);
OMBRA_API int OMBRA_FindNextFile(int32_t find, OMBRA_FIND_DATA* data);
OMBRA_API int OMBRA_FindClose(int32_t find);

/* Playback of a found file, data to the callback; download of a span into a file (the stream header,
 * then the data). Both wait for OMBRA_PLAYSTART. Handles from 5000. */
OMBRA_API int32_t OMBRA_PlayBackByName(int32_t login, const char* fileName, OMBRA_PlayDataCallback callback,
                                       void* user);
OMBRA_API int32_t OMBRA_GetFileByTime(int32_t login, int32_t channel, const OMBRA_TIME* start,
                                      const OMBRA_TIME* stop, const char* saveFile);
/* Playback of a span by time, data to the callback: it starts at the key frame the device finds at or
 * before `start` (the download command), the first record file's stream header first. Waits for
 * OMBRA_PLAYSTART (its offset is ignored); pause and resume work, repositioning does not, and
 * OMBRA_PLAYGETPOS stays 0 until the end. */
OMBRA_API int32_t OMBRA_PlayBackByTime(int32_t login, int32_t channel, const OMBRA_TIME* start,
                                       const OMBRA_TIME* stop, OMBRA_PlayDataCallback callback, void* user);
OMBRA_API int OMBRA_PlayBackControl(int32_t handle, uint32_t command, uint32_t in, uint32_t* out);
OMBRA_API int OMBRA_StopPlayBack(int32_t handle);
OMBRA_API int OMBRA_StopGetFile(int32_t handle);
/* Percent of a download done; 100 when finished, 200 when it failed, -1 for an unknown handle. */
OMBRA_API int OMBRA_GetDownloadPos(int32_t handle);

/* A log entry of OMBRA_FindLogList. */
typedef struct {
    uint32_t time; /* local seconds */
    uint32_t majorType;
    uint32_t minorType;
    char operatorA[16];     /* the operator of sub-types 65..91 */
    char operatorB[16];     /* the operator of other sub-types */
    uint32_t clientAddress; /* first octet in the most significant byte; 0 when none */
    uint32_t channel;       /* 1-based, 0 none */
    uint32_t alarmInput;    /* 1-based, 0 none */
} OMBRA_LOG;

/* The device's log between two times; types of 255 or more mean any. At most `max` entries are kept.
 * Returns the number found, or -1 with the error set. */
OMBRA_API int32_t OMBRA_FindLogList(int32_t login, int32_t majorType, int32_t minorType,
                                    const OMBRA_TIME* start, const OMBRA_TIME* end, OMBRA_LOG* out,
                                    uint32_t max);
/* Downloads one found file into `saveFile` (a path of the program, mapped through the drive table:
 * its 40-byte stream header, then its data); the transfer
 * starts at once. A handle of OMBRA_GetDownloadPos and OMBRA_StopGetFile, or -1. */
OMBRA_API int32_t OMBRA_GetFileByName(int32_t login, const char* fileName, const char* saveFile);

OMBRA_API int32_t OMBRA_Upgrade(int32_t login, const char* fileName);
OMBRA_API int32_t OMBRA_GetUpgradeState(int32_t handle);
OMBRA_API int OMBRA_CloseUpgradeHandle(int32_t handle);
OMBRA_API int OMBRA_RebootDVR(int32_t login);

#ifdef __cplusplus
}
#endif

#endif /* OMBRA_SDK_H */
