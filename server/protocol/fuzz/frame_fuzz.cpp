// libFuzzer target: every parser a peer's bytes reach.
#include <cstddef>
#include <cstdint>

#include "server/protocol/net_protocol.h"

using namespace netproto;

// Hands the same bytes to each decoder in turn and drops the results, as libFuzzer looks for
// crashes, not wrong values. The credential checks run only on input that parses as a login
// request.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    NetRequest req;
    if (ParseRequest(data, size, req) == RequestCheck::Ok && req.Command() == cmd::Login) {
        NetLoginRequest r = DecodeLoginRequest(req);
        (void)ChallengeCredentialsMatch(r, "0123456789abcdef0123456789abcdef", "admin", "12345");
        (void)PlainCredentialsMatch(r, "admin", "12345");
    }
    (void)DecodeShortAnswer(data, size);
    (void)DecodeChallengeMessage(data, size);
    if (auto a = DecodeLoginAnswer(data, size))
        (void)DeviceInfoFromAnswer(*a);
    (void)DecodeLiveAnswer(data, size);
    ReplyFrame f;
    (void)ParseReplyFrame(data, size, kSearchEntrySize, f);
    if (auto e = DecodeAlarmMessage(data, size))
        (void)AlarmRecordFromEvent(*e);
    // The decoder is given no length, so shorter input must be held back here.
    if (size >= kSearchEntrySize)
        (void)DecodeSearchEntry(data);
    (void)ParseRecordFileName(std::string_view(reinterpret_cast<const char*>(data), size));
    // Zero lets libFuzzer add the input to its corpus, even when no parser accepted it.
    return 0;
}
