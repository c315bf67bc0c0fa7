// The registrations an IP server keeps to answer queries, by serial. Registration is
// unauthenticated, so a serial belongs to the address that registered it until its entry expires
// (no renewal within the lifetime): a registration of that serial from another address is refused
// and cannot replace the answer, unless it comes from where the station knows the device to be. Each address
// holds a bounded number of serials, the table a bounded number in all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "sdk/ipsolo/registration.h"

namespace ipsolo {

class RegistrationTable {
public:
    struct Bounds {
        std::size_t perAddress = 16;
        std::size_t total = 4096;
        // Devices register every few minutes; an entry outlives one lost registration.
        std::int64_t lifetimeMs = 400000;
    };

    RegistrationTable() = default;
    explicit RegistrationTable(const Bounds& bounds) : bounds_(bounds) {}

    // Takes `r` (its address the sender's) at `nowMs` (any steady clock): true when the table holds
    // it now, added or renewed; false when the serial is another address's or a bound is reached.
    // With `owner` (the sender is where the station knows the serial's device to be) the serial is
    // taken back from another address that holds it.
    bool Register(const Registration& r, std::int64_t nowMs, bool owner = false);
    // The address that holds `serial` at `nowMs`, or 0 when none does.
    std::uint32_t Holder(const std::string& serial, std::int64_t nowMs) const;
    // The first live entry whose serial and name match the query's (an empty one matches any).
    QueryReply Find(const Query& q, std::int64_t nowMs) const;
    std::size_t Size() const { return entries_.size(); }
    void Clear();

private:
    struct Entry {
        Registration registration;
        std::int64_t expiresMs = 0;
    };
    using Entries = std::map<std::string, Entry>;
    Entries::iterator Erase(Entries::iterator it);
    void DropExpired(std::int64_t nowMs);
    bool Full(std::uint32_t address) const;

    Bounds bounds_;
    Entries entries_;
    std::map<std::uint32_t, std::size_t> perAddress_; // live entries of each address
};

} // namespace ipsolo
