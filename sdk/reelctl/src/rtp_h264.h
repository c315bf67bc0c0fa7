// Stream mode over RTP: H.264 packets (RFC 6184 single units, STAP-A and FU-A) as they come from an
// RTSP client, one datagram or one interleaved "$" frame per input block, joined into access units.
#pragma once

#include "sdk/reelctl/reelctl.h"
#include "media/streamformat/demux.h"

#include <memory>

namespace reelctl {

// The system-format word of a stream header that announces RTP packets.
constexpr int kSystemRtp = REELIX_SYSTEM_RTP;

// Blocks that are not "$" frames are datagrams: each gets a "$" frame head, so that the source
// buffer keeps their bounds. Appends the block (with its head when needed) to `out`.
void FrameRtpBlock(const BYTE* data, size_t size, std::vector<BYTE>* out);
size_t FramedRtpSize(const BYTE* data, size_t size);

std::unique_ptr<streamformat::StreamDemuxer> CreateRtpDemuxer(streamformat::DemuxOptions options);

} // namespace reelctl
