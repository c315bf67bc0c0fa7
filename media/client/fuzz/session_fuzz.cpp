// Feeds arbitrary bytes as the server's reply to each kind of request through the connection's reply
// handling: parsing, matching by sequence number and what each kind of reply changes in the session.
#include "rtsp_session.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string reply(reinterpret_cast<const char*>(data), size);
    client::CRtspSession session;
    for (int kind :
         {client::RTSP_REQ_SETUP, client::RTSP_REQ_TEARDOWN, client::RTSP_REQ_PLAY, client::RTSP_REQ_PAUSE,
          client::RTSP_REQ_KEEPALIVE, client::RTSP_REQ_SEEK, client::RTSP_REQ_SCALE,
          client::RTSP_REQ_SET_VIDEO, client::RTSP_REQ_GET_VIDEO, client::RTSP_REQ_PTZ}) {
        client::CRtspConnection connection(INVALID_SOCKET, &session, "rtsp://127.0.0.1/av_stream");
        connection.FeedReply(kind, reply);
        int picture[4];
        connection.PictureSettings(&picture[0], &picture[1], &picture[2], &picture[3]);
    }
    return 0;
}
