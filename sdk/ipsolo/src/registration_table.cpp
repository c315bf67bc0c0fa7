/*
 * Maps each serial to one registration with an expiry time, and counts the entries of each address
 * beside it. Register is the only way in and Erase the way out for single entries, which keeps the
 * counts in step with the map. Expired entries can linger until Register meets them or needs room,
 * so the lookups test the expiry themselves. The table takes no lock; its callers must serialise
 * access.
 */
#include "sdk/ipsolo/registration_table.h"

#include <iterator>

namespace ipsolo {

RegistrationTable::Entries::iterator RegistrationTable::Erase(Entries::iterator it) {
    // The count is adjusted first, because erasing the entry invalidates `it`.
    auto count = perAddress_.find(it->second.registration.address);
    if (count != perAddress_.end() && --count->second == 0)
        perAddress_.erase(count);
    return entries_.erase(it);
}

void RegistrationTable::DropExpired(std::int64_t nowMs) {
    for (auto it = entries_.begin(); it != entries_.end();)
        it = it->second.expiresMs <= nowMs ? Erase(it) : std::next(it);
}

bool RegistrationTable::Full(std::uint32_t address) const {
    const auto count = perAddress_.find(address);
    return entries_.size() >= bounds_.total ||
           (count != perAddress_.end() && count->second >= bounds_.perAddress);
}

bool RegistrationTable::Register(const Registration& r, std::int64_t nowMs, bool owner) {
    auto it = entries_.find(r.identity);
    if (it != entries_.end() && it->second.registration.address != r.address && owner && !Full(r.address)) {
        Erase(it); // taken back by the device's own address
        it = entries_.end();
    }
    // Applies to the same address too: a late renewal is treated as a new entry and must pass the
    // bounds again. An entry expiring at 1900 is already gone at 1900.
    if (it != entries_.end() && it->second.expiresMs <= nowMs) {
        Erase(it);
        it = entries_.end();
    }
    if (it != entries_.end()) {
        if (it->second.registration.address != r.address)
            return false;
        // A renewal changes neither count, so it succeeds even when the table is full.
        it->second = {r, nowMs + bounds_.lifetimeMs};
        return true;
    }
    // The sweep walks the whole table, so it runs only when a bound is hit.
    if (Full(r.address)) {
        DropExpired(nowMs);
        if (Full(r.address))
            return false;
    }
    entries_.emplace(r.identity, Entry{r, nowMs + bounds_.lifetimeMs});
    ++perAddress_[r.address];
    return true;
}

std::uint32_t RegistrationTable::Holder(const std::string& serial, std::int64_t nowMs) const {
    const auto it = entries_.find(serial);
    return it != entries_.end() && it->second.expiresMs > nowMs ? it->second.registration.address : 0;
}

QueryReply RegistrationTable::Find(const Query& q, std::int64_t nowMs) const {
    // Entries are visited in serial order, so a query by name alone gets the lowest matching
    // serial.
    for (const auto& [serial, e] : entries_)
        if (e.expiresMs > nowMs && (q.serial.empty() || q.serial == serial) &&
            (q.name.empty() || q.name == e.registration.name))
            return {true, e.registration.address, e.registration.port};
    return {};
}

void RegistrationTable::Clear() {
    entries_.clear();
    perAddress_.clear();
}

} // namespace ipsolo
