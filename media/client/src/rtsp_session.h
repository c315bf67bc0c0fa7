// The session behind an open player: the control connection with its requests and replies, the
// media receiver and the keep-alive thread.
#pragma once

#include "media/client/StreamClient.h"
#include "rtp_receiver.h"
#include "rtsp_message.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace client {

struct CRtspUrl {
    enum Kind { HTTP = 0, RTSP = 1, FILE = 2, NONE = 3 };
    // Splits scheme://host[:port]/path; no host name is resolved.
    bool Parse(const std::string& text);
    std::string whole, scheme, host;
    WORD port = 0;
    std::string path;
    int kind = NONE;
    bool valid = false;
};

// The whole address ends in "/av_stream" (its last "/" and at most 9 characters after it).
bool IsLiveText(const std::string& text);

enum RequestKind : int {
    RTSP_REQ_SETUP = 0,
    RTSP_REQ_TEARDOWN = 1,
    RTSP_REQ_PLAY = 2,
    RTSP_REQ_PAUSE = 3,
    RTSP_REQ_KEEPALIVE = 6,
    RTSP_REQ_SEEK = 11,
    RTSP_REQ_SCALE = 12,
    RTSP_REQ_SET_VIDEO = 13,
    RTSP_REQ_GET_VIDEO = 14,
    RTSP_REQ_PTZ = 15,
};

constexpr int kSendBufferSize = 1024;
// A reply grows the receive buffer up to this size; a larger one fails the request.
constexpr int kMaxReplySize = 65536 + 1024; // room for the largest interleaved frame
constexpr int kKeptHeaderSize = 1024;

class CRtspSession;

class CRtspConnection {
public:
    CRtspConnection(SOCKET s, CRtspSession* session, const std::string& uri);
    ~CRtspConnection();

    // Sends the request in the send buffer and handles its reply: 0 handled, -1 failed, or the byte
    // count of a short send.
    int SendRequest(int kind, int length);
    RequestText Text() { return RequestText{send_, kSendBufferSize, uri_.c_str(), cseq_, "Vykplayer"}; }
    char* SendBuffer() { return send_; }
    DWORD CSeq() const { return cseq_; }
    const std::string& SessionText() const { return sessionText_; }
    WORD ServerPort() const { return serverPort_; }
    int Status() const { return status_; }
    int ScaleStep() const { return kScaleSteps[scalePos_]; }
    void PictureSettings(int* b, int* c, int* s, int* h) const;
    // The SETUP reply chose media interleaved on this connection.
    bool Interleaved() const { return interleaved_; }
    SOCKET Socket() const { return socket_; }
    void SetInbox(std::shared_ptr<ReplyInbox> inbox) { inbox_ = std::move(inbox); }
    // Handles `bytes` as the server's reply to a request of `kind` just sent, as SendRequest does with
    // what it receives: the entry of the tests and of the fuzz target for the handling of replies.
    int FeedReply(int kind, const std::string& bytes);

private:
    int RecvRtspResponse(int kind, DWORD cseq);
    int Handle(int kind, CRtspMessage& reply);
    // Up to `size` bytes of reply within `waitMs`: the count, 0 on time-out, -1 when the connection
    // failed or closed.
    int ReadSome(BYTE* into, int size, DWORD waitMs);

    static constexpr int kScaleSteps[7] = {-8, -4, -2, 0, 2, 4, 8};
    int unanswered_ = 0;
    DWORD cseq_ = 1;
    std::string uri_;
    std::string sessionText_;
    bool timestamp_ = true;
    char send_[kSendBufferSize] = {};
    std::vector<BYTE> recv_;
    int held_ = 0;
    WORD serverPort_ = 0;
    int scalePos_ = 3;
    int kind_ = -1;
    int status_ = -1;
    SOCKET socket_;
    CRtspSession* session_;
    int picture_[4] = {};
    bool interleaved_ = false;
    std::shared_ptr<ReplyInbox> inbox_;
};

class CRtspSession {
public:
    int Prepare(int index, DWORD user, HWND window, IStreamSink* sink, StreamDataCallBack data,
                StreamMsgCallBack msg, BOOL useUdp);
    int Open(const char* address);

    int Play();
    int RandomPlay(DWORD second);
    int Pause();
    int Resume();
    int ChangeRate(int scale);
    int GetVideoParams(int* brightness, int* contrast, int* saturation, int* hue);
    int SetVideoParams(int brightness, int contrast, int saturation, int hue);
    int PTZ(DWORD command, DWORD p1, DWORD p2, DWORD p3, DWORD p4);

    int SetVolume(WORD volume);
    int ThrowBFrameNum(DWORD count);
    int OpenSound(DWORD flag);
    int CloseSound();
    int RefreshPlay();
    int GetCurTime(DWORD* time);
    int ResetDataCallBack(StreamDataCallBack callback);
    int ResetWnd(HWND window);
    int GetHeader(BYTE* buffer, int size);

    // Both end the keep-alive thread, which frees the session: the caller must not use it afterwards.
    int Stop();
    int Destroy();

    // Called by the connection with the session lock held.
    void OnSetup(CRtspConnection& from, const BYTE* body, int length, long timestamp);
    void OnConnectFail();
    void OnDisconnect();
    CRtpReceiver* Receiver() { return receiver_; }

private:
    static DWORD WINAPI KeepAliveThread(LPVOID self);
    void KeepAlive();
    int InitNetworks();
    int Setup();
    void Teardown();
    void FreeReceiver();
    void GivePortBack();
    void EndThread();
    int OpenMode() const { return IsLiveText(url_.whole) ? 0 : 1; }
    // Runs a request under the session lock; -1 without a connection.
    template <typename Format> int Request(int kind, Format format);

    CRtspConnection* connection_ = nullptr;
    CRtpReceiver* receiver_ = nullptr;
    int transport_ = TRANSPORT_TCP;
    WORD clientPort_ = 0;
    bool portTaken_ = false;
    ULONG serverAddress_ = 0;
    BYTE callbackHeader_[kKeptHeaderSize] = {};
    CRtspUrl url_;
    bool urlParsed_ = false;
    int index_ = -1;
    DWORD user_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex lock_;
    HWND window_ = nullptr;
    std::atomic<StreamDataCallBack> data_{nullptr};
    IStreamSink* sink_ = nullptr;
    StreamMsgCallBack msg_ = nullptr;
    BYTE kept_[kKeptHeaderSize] = {};
    int keptLength_ = 0;
    DWORD lastKeepAlive_ = 0;
    HANDLE thread_ = nullptr;
};

} // namespace client
