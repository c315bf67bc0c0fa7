// libFuzzer target: the registration and query decoders an IP server runs on every peer's bytes,
// and the reply decoder its clients run.
#include <cstddef>
#include <cstdint>

#include "sdk/ipsolo/registration.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (auto r = ipsolo::DecodeRegistration(data, size))
        (void)ipsolo::EncodeRegistration(*r);
    if (auto q = ipsolo::DecodeQuery(data, size))
        (void)ipsolo::EncodeQuery(*q);
    (void)ipsolo::DecodeQueryReply(data, size);
    return 0;
}
