// A scripted configuration server for the client's tests: it accepts one connection at a time,
// lets any login through, keeps the request and answers with the bytes it was given.
#pragma once

#include "farconf/wire/cfg_link.h"
#include "farconf/wire/cfg_records.h"
#include "server/protocol/net_protocol.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <utility>
#include <thread>
#include <vector>

// A reply of `size` bytes with the result code in its header.
inline std::vector<BYTE> CfgReply(DWORD result, std::size_t size, BYTE fill = 0) {
    std::vector<BYTE> r(size, fill);
    if (size >= 16)
        PutCfgReplyHeader(r.data(), static_cast<DWORD>(size), result);
    return r;
}

class FakeCfgPeer {
public:
    FakeCfgPeer() {
        listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = inet_addr("127.0.0.1");
        bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(listener_, 8);
        int n = sizeof a;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &n);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { Run(); });
    }
    ~FakeCfgPeer() {
        stop_ = true;
        shutdown(listener_, SD_BOTH);
        thread_.join();
        closesocket(listener_);
    }
    int Port() const { return port_; }
    // The next reply; `stall` keeps the connection open without answering.
    void Answer(std::vector<BYTE> reply, bool stall = false) {
        std::lock_guard<std::mutex> g(lock_);
        reply_ = std::move(reply);
        stall_ = stall;
    }
    std::vector<BYTE> LastRequest() {
        std::lock_guard<std::mutex> g(lock_);
        return request_;
    }
    int Requests() const { return requests_; }
    // Replies chosen by the request's command and index word (the fixed reply when unset).
    void AnswerBy(std::function<std::vector<BYTE>(DWORD command, DWORD index)> answer) {
        std::lock_guard<std::mutex> g(lock_);
        answerBy_ = std::move(answer);
    }
    // The command and index word of every request so far, in order.
    std::vector<std::pair<DWORD, DWORD>> Sent() {
        std::lock_guard<std::mutex> g(lock_);
        return sent_;
    }

private:
    void Run() {
        while (!stop_) {
            SOCKET s = accept(listener_, nullptr, nullptr);
            if (s == INVALID_SOCKET)
                return;
            Serve(s);
            closesocket(s);
        }
    }
    void Serve(SOCKET s) {
        BYTE login[84];
        if (cfglink::RecvFrame(s, login, sizeof login, 84, 5000) != 84)
            return;
        const auto challenge = netproto::EncodeChallengeMessage(std::string(32, 'a'));
        cfglink::SendFrame(s, challenge.data(), challenge.size());
        if (cfglink::RecvFrame(s, login, sizeof login, 84, 5000) != 84)
            return;
        const auto ok = netproto::EncodeShortAnswer(1);
        cfglink::SendFrame(s, ok.data(), ok.size());
        std::vector<BYTE> request(cfglink::kMaxRequest);
        const int n = cfglink::RecvFrame(s, request.data(), request.size(), request.size(), 5000);
        if (n < 0)
            return;
        request.resize(n);
        std::vector<BYTE> reply;
        bool stall;
        {
            std::lock_guard<std::mutex> g(lock_);
            request_ = request;
            reply = reply_;
            stall = stall_;
            if (request.size() >= 60) {
                const DWORD command = netproto::GetBE32(request.data() + 8);
                const DWORD index = netproto::GetBE32(request.data() + 56);
                sent_.emplace_back(command, index);
                if (answerBy_)
                    reply = answerBy_(command, index);
            }
        }
        ++requests_;
        if (stall) {
            BYTE sink[16];
            cfglink::RecvExact(s, sink, 1, 5000); // until the client gives up and closes
            return;
        }
        cfglink::SendFrame(s, reply.data(), reply.size());
    }

    SOCKET listener_;
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex lock_;
    std::vector<BYTE> reply_, request_;
    std::function<std::vector<BYTE>(DWORD, DWORD)> answerBy_;
    std::vector<std::pair<DWORD, DWORD>> sent_;
    bool stall_ = false;
    std::atomic<int> requests_{0};
};
