// Feeds arbitrary bytes to the reply parser as the control connection would: parse, consume what was
// used, and parse the rest; every message is written back out and its headers looked up.
#include "rtsp_message.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<BYTE> held(data, data + size);
    size_t at = 0;
    while (at < held.size()) {
        int used = int(held.size() - at);
        auto message = client::CRtspParser::Parse(held.data() + at, &used);
        if (message == nullptr)
            break;
        if (used <= 0 || size_t(used) > held.size() - at)
            __builtin_trap(); // the parser must always consume, and never past what it was given
        at += size_t(used);
        std::string text;
        message->ToString(&text);
        char buffer[1024];
        message->ToBuffer(buffer, sizeof buffer);
        long number = 0;
        for (const char* name : {"CSeq", "Session", "Transport", "Scale", "timestamp", "Range", "RTP-Info"}) {
            message->HeaderText(name, &text);
            message->HeaderNumber(name, &number);
        }
    }
    return 0;
}
