// The alarm channel (alarm messages delivered to the message callback) and the alarm outputs.
#include "internal.h"

#include <algorithm>
#include <cstring>

namespace ombra_sdk {

namespace {

// Keeps a connection open on which the device sends its alarm messages, and switches or reads the
// alarm outputs with single requests. OMBRA_SetupAlarmChan opens the connection on the caller's
// thread, registers a handle and starts AlarmThread, which hands decoded messages to the message
// callback and reconnects after a break. OMBRA_CloseAlarmChan removes the handle and lets
// StopAlarm end the thread. The thread replaces or closes the socket, and StopAlarm shuts it down,
// under the same sockMutex.
std::uint32_t OpenAlarmChannel(Login& l, Socket& out) {
    return OpenHeld(
        l, [](DWORD uid, DWORD ip) { return BuildRequest(cmd::AlarmChannel, ip, uid); }, out);
}

void DeliverAlarm(Login& l, const NetAlarmEvent& e) {
    OMBRA_MessageCallback cb;
    {
        // The callback is copied under the lock and called after its release, so it may itself
        // call SDK functions that take g.m.
        std::lock_guard lk(g.m);
        cb = g.messageCb;
    }
    if (!cb)
        return;
    AlarmInfoRecord r = AlarmRecordFromEvent(e);
    OMBRA_ALARM_INFO info;
    static_assert(sizeof info == sizeof r);
    std::memcpy(&info, &r, sizeof info);
    std::string address = l.address;
    cb(OMBRA_COMM_ALARM, address.data(), reinterpret_cast<char*>(&info), sizeof info);
}

void AlarmThread(std::shared_ptr<AlarmChan> ac) {
    t_backgroundConnect = true;
    int fd;
    {
        std::lock_guard lk(ac->sockMutex);
        fd = ac->sock.Fd();
    }
    auto lastFrame = Clock::now();
    while (!ac->stopper.Stopped()) {
        if (fd < 0) {
            if (!ReconnectEnabled())
                return;
            if (!ac->stopper.Sleep(ReconnectMs()))
                break;
            Socket s;
            if (OpenAlarmChannel(*ac->login, s) != 0)
                continue;
            {
                // StopAlarm sets the stopper before it takes this mutex. A stop during the
                // reconnect is therefore either seen by the loop test or shuts down the new
                // socket.
                std::lock_guard lk(ac->sockMutex);
                ac->sock = std::move(s);
                fd = ac->sock.Fd();
            }
            // The silence is counted afresh; the old time would make the new connection look dead
            // at once.
            lastFrame = Clock::now();
            RaiseException(OMBRA_EXCEPTION_ALARM_RECONNECT, ac->login->id, ac->handle);
            continue;
        }
        bool broken = false;
        // Waits until a frame comes or the silence limit passes (a stop shuts the socket down,
        // which ends the wait at once).
        const auto silent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lastFrame);
        // After 400 ms of silence the wait is kAlarmSilenceMs - 399. The extra millisecond carries
        // a time-out past the limit, which is tested with a strict comparison, and the lower bound
        // of 1 keeps the wait positive.
        const int wait =
            int(std::clamp<std::int64_t>(kAlarmSilenceMs - silent.count() + 1, 1, kAlarmSilenceMs));
        int r = ombra_net::WaitReadable(fd, wait);
        if (r == 1) {
            BYTE buf[kAlarmMessageSize];
            if (ombra_net::RecvExact(fd, buf, 8, 2000) != 8) {
                broken = true;
            } else {
                // The length counts the 8-byte head too, so a keep-alive is a bare head of length
                // 8.
                DWORD length = GetBE32(buf), kind = GetBE32(buf + 4);
                if (length == 8 && kind == frame::AlarmKeepAlive) {
                    lastFrame = Clock::now();
                } else if (length == kAlarmMessageSize && kind == 104 &&
                           ombra_net::RecvExact(fd, buf + 8, kAlarmMessageSize - 8, 2000) ==
                               kAlarmMessageSize - 8) {
                    lastFrame = Clock::now();
                    // A message that does not decode is dropped without a break: it was read
                    // whole, so the next read starts at a frame head.
                    if (auto e = DecodeAlarmMessage(buf, sizeof buf))
                        DeliverAlarm(*ac->login, *e);
                } else {
                    broken = true; // a frame this channel does not carry: the stream cannot be followed
                }
            }
        } else if (r < 0 || Clock::now() - lastFrame > std::chrono::milliseconds(kAlarmSilenceMs)) {
            broken = true;
        }
        if (broken) {
            {
                std::lock_guard lk(ac->sockMutex);
                ac->sock.Close();
            }
            fd = -1;
            // A stop also ends the wait as a broken socket; it must not be reported as an
            // exception.
            if (ac->stopper.Stopped())
                break;
            RaiseException(OMBRA_EXCEPTION_ALARM, ac->login->id, ac->handle);
        }
    }
}

} // namespace

void StopAlarm(const std::shared_ptr<AlarmChan>& ac) {
    // The flag comes before the shutdown, or the thread could take the ended wait for a lost
    // connection and report it.
    ac->stopper.Set();
    {
        std::lock_guard lk(ac->sockMutex);
        ac->sock.Shutdown();
    }
    JoinOrDetach(ac->thread);
    int expected = ac->handle;
    // Clears the login's alarm handle only if it is still this channel's; a channel set up later
    // on the same login keeps its own.
    ac->login->alarmHandle.compare_exchange_strong(expected, -1);
}

} // namespace ombra_sdk

using namespace ombra_sdk;

extern "C" {

int OMBRA_SetAlarmOut(int32_t login, int32_t output, int32_t value) {
    if (!Initialised())
        return 0;
    auto l = FindLogin(login);
    if (!l)
        return 0;
    return ShortCommand(*l, cmd::SetAlarmOut, {DWORD(output), value == 1 ? 1u : 0u}) ? 1 : 0;
}

int OMBRA_GetAlarmOut(int32_t login, uint8_t* states4) {
    if (!Initialised())
        return 0;
    auto l = FindLogin(login);
    if (!l)
        return 0;
    if (!states4)
        return SetError(OMBRA_PARAMETER_ERROR);
    std::vector<BYTE> answer;
    DWORD st = Exchange(
        *l, [&](DWORD uid, DWORD ip) { return BuildRequest(cmd::GetAlarmOut, ip, uid); }, answer, 20);
    if (st != status::Ok)
        return 0;
    if (answer.size() != 20)
        return SetError(OMBRA_BAD_DATA);
    DWORD bits = GetBE32(answer.data() + 16);
    // Bit i is output i: bits of 5 give the states 1, 0, 1, 0.
    for (int i = 0; i < 4; ++i)
        states4[i] = (bits >> i) & 1;
    t_lastError = 0;
    return 1;
}

int32_t OMBRA_SetupAlarmChan(int32_t login) {
    if (!Initialised())
        return -1;
    auto l = FindLogin(login);
    if (!l)
        return -1;
    auto ac = std::make_shared<AlarmChan>();
    ac->login = l;
    std::uint32_t err = OpenAlarmChannel(*l, ac->sock);
    if (err != 0) {
        SetError(err);
        return -1;
    }
    // Must precede the thread start, because the thread passes ac->handle to the exception
    // callback.
    Register(t.alarms, g.nextAlarm, kAlarmHandleBase, kVoiceHandleBase, ac);
    l->alarmHandle = ac->handle;
    ac->thread = std::thread(AlarmThread, ac);
    t_lastError = 0;
    return ac->handle;
}

int OMBRA_CloseAlarmChan(int32_t handle) {
    auto ac = Take(t.alarms, handle);
    if (!ac)
        return 0;
    StopAlarm(ac);
    return 1;
}

} // extern "C"
