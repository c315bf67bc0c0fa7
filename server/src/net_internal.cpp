/*
 * Adapts the platform's socket calls to the handlers' types, and turns request words into times
 * and blocks into framed answers. RequestTimeToUtc builds on RequestTime, which does the field
 * checks; SendBlockAnswer frames its block and sends it through SendAll. No state is kept between
 * calls.
 */
#include "net_internal.h"

#include "platform/net/socket.h"

#include <cstring>
#include <vector>

using namespace netproto;

namespace netsrv {

void CloseHard(SOCKET s) {
    net::CloseHard(int(s));
}

bool SendAll(SOCKET s, const void* data, std::size_t length, DWORD limit) {
    const net::Limits limits = limit == INFINITE ? net::Limits{} : net::Total(static_cast<int>(limit));
    return net::SendAll(int(s), data, length, limits) == net::Status::Ok;
}

int WaitReadable(SOCKET s, int milliseconds) {
    return net::ReadyCode(net::WaitReadable(int(s), net::Idle(milliseconds)));
}

bool RequestTime(const NetRequest& request, int word, SYSTEMTIME* time) {
    DWORD v[6];
    for (int i = 0; i < 6; ++i)
        v[i] = request.Word(word + i);
    // Checked as 32-bit words, before the casts to WORD: a month of 65537 would otherwise narrow
    // to 1 and pass.
    if (v[0] < 1601 || v[0] > 30827 || v[1] < 1 || v[1] > 12 || v[2] < 1 || v[2] > 31 || v[3] > 23 ||
        v[4] > 59 || v[5] > 59)
        return false;
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(v[0]);
    st.wMonth = static_cast<WORD>(v[1]);
    st.wDay = static_cast<WORD>(v[2]);
    st.wHour = static_cast<WORD>(v[3]);
    st.wMinute = static_cast<WORD>(v[4]);
    st.wSecond = static_cast<WORD>(v[5]);
    FILETIME check;
    // Catches days the month lacks, such as 31 April; the caller's time is written only after this
    // succeeds.
    if (!SystemTimeToFileTime(&st, &check))
        return false;
    *time = st;
    return true;
}

bool RequestTimeToUtc(const NetRequest& request, int word, LONGLONG* utc) {
    SYSTEMTIME st;
    FILETIME local, universal;
    if (!RequestTime(request, word, &st) || !SystemTimeToFileTime(&st, &local) ||
        !LocalFileTimeToFileTime(&local, &universal))
        return false;
    *utc = win32::FileTimeToTime(universal);
    return true;
}

LONGLONG LocalSeconds(LONGLONG utc) {
    const FILETIME universal = win32::TimeToFileTime(utc);
    FILETIME local;
    // A failed conversion yields the input unshifted, with no sign to the caller.
    if (!FileTimeToLocalFileTime(&universal, &local))
        return utc;
    return win32::FileTimeToTime(local);
}

int SendBlockAnswer(SOCKET s, DWORD status, const BYTE* block, std::size_t size) {
    // Zero-filled, so the fourth header word stays 0 and a null block goes out as zeros; 84 block
    // bytes make a 100-byte frame.
    std::vector<BYTE> answer(16 + size);
    PutBE32(answer.data() + 8, status);
    if (block && size)
        std::memcpy(answer.data() + 16, block, size);
    SealFrame(answer.data(), answer.size());
    return SendAll(s, answer) ? static_cast<int>(answer.size()) : 0;
}

} // namespace netsrv
