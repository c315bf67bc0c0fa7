// libFuzzer target: the registration decoder an IP server runs on every peer's bytes.
#include <cstddef>
#include <cstdint>

#include "sdk/ipsolo/registration.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (auto r = ipsolo::DecodeRegistration(data, size))
        (void)ipsolo::EncodeRegistration(*r);
    return 0;
}
