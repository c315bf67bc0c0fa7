#include "net_internal.h"

#include <cstring>
#include <vector>

using namespace netproto;

namespace netsrv {

void CloseHard(SOCKET s) {
    linger off{1, 0};
    setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&off), sizeof off);
    closesocket(s);
}

bool SendAll(SOCKET s, const void* data, std::size_t length, DWORD limit) {
    const BYTE* bytes = static_cast<const BYTE*>(data);
    const DWORD start = GetTickCount();
    std::size_t sent = 0;
    while (sent < length) {
        const int n =
            send(s, reinterpret_cast<const char*>(bytes + sent), static_cast<int>(length - sent), 0);
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
        if (sent < length && limit != INFINITE && GetTickCount() - start >= limit)
            return false;
    }
    return true;
}

int WaitReadable(SOCKET s, int milliseconds) {
    fd_set set;
    set.fd_count = 1;
    set.fd_array[0] = s;
    timeval tv{milliseconds / 1000, (milliseconds % 1000) * 1000};
    const int n = select(0, &set, nullptr, nullptr, &tv);
    return n < 0 ? -1 : n > 0 ? 1 : 0;
}

bool RequestTime(const NetRequest& request, int word, SYSTEMTIME* time) {
    DWORD v[6];
    for (int i = 0; i < 6; ++i)
        v[i] = request.Word(word + i);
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
    if (!FileTimeToLocalFileTime(&universal, &local))
        return utc;
    return win32::FileTimeToTime(local);
}

int SendBlockAnswer(SOCKET s, DWORD status, const BYTE* block, std::size_t size) {
    std::vector<BYTE> answer(16 + size);
    PutBE32(answer.data() + 8, status);
    if (block && size)
        std::memcpy(answer.data() + 16, block, size);
    SealFrame(answer.data(), answer.size());
    return SendAll(s, answer) ? static_cast<int>(answer.size()) : 0;
}

} // namespace netsrv
