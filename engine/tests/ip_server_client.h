// A host that registers a serial with the station's IP server from a loopback address of its own.
#pragma once

#include "platform/net/socket.h"
#include "sdk/ipsolo/registration.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <cstdint>
#include <string>

// Registers `serial` (with the device port `port`) from the loopback address `from` at the IP
// server's registration port `server`: the reply's accepted byte, or -1 without a reply.
inline int RegisterWithIpServer(const std::string& from, std::uint16_t server, const std::string& serial,
                                std::uint16_t port) {
    net::Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = inet_addr(from.c_str());
    if (!s.Valid() || ::bind(s.Fd(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
        net::Connect(s.Fd(), net::Endpoint{inet_addr("127.0.0.1"), htons(server)}, net::Total(10000)) !=
            net::Status::Ok)
        return -1;
    ipsolo::Registration r;
    r.name = "host";
    r.identity = serial;
    r.port = port;
    const auto message = ipsolo::EncodeRegistration(r);
    std::uint8_t reply[16];
    if (net::SendAll(s.Fd(), message.data(), message.size(), net::Total(10000)) != net::Status::Ok ||
        net::RecvExact(s.Fd(), reply, sizeof reply, net::Total(10000)) != net::Status::Ok)
        return -1;
    return reply[12];
}
