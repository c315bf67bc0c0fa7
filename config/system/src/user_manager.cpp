/*
 * Owns the list of user accounts and answers logins, rights queries and account changes from it.
 * The list, the store callback and the retired names share m_lock. A change is made on a copy,
 * checked against the acting user where one is given, and handed to Commit, which stores it before
 * it replaces the list in memory. A remote login passes the guard's back-off, then the name, the
 * binding and lock, and the proof of the password, and reports its outcome back to the guard.
 * Accounts that vanish from the list leave their name and password behind, so that old sessions
 * can be told their account is gone.
 */
#include "config/system/user_manager.h"

#include "server/protocol/digest.h"
#include "server/protocol/login_guard.h"
#include "server/protocol/net_protocol.h"
#include "platform/win32/winsock.h"

#include <algorithm>
#include <cstring>

std::atomic<CUserManager::MessageFunc> CUserManager::s_message{nullptr};

static std::atomic<CUserManager*> g_userManager{nullptr};

// Null before a manager is constructed and after the registered one is destroyed. The pointer does
// not keep the manager alive.
CUserManager* GetUserManager() {
    return g_userManager.load();
}

CUserManager::CUserManager() {
    g_userManager.store(this);
}

CUserManager::~CUserManager() {
    // The exchange needs a variable it can overwrite when it fails. It clears the pointer only
    // while this object is the registered one, so a manager created later stays registered.
    CUserManager* self = this;
    g_userManager.compare_exchange_strong(self, nullptr);
}

// Fixed-width names compare up to their NUL, at most the field's width.
static bool SameText(const char* field, std::size_t width, const char* text) {
    // A name that fills its field has no NUL, so the length is bounded by the width.
    const std::size_t n = strnlen(field, width);
    return std::strlen(text) == n && std::memcmp(field, text, n) == 0;
}

// A password compares in a time that does not depend on where it differs: both sides are padded
// with NULs to the field's width and every byte is looked at.
static bool SamePassword(const char* field, const char* text) {
    constexpr std::size_t kWidth = sizeof NvrUserRecord{}.cPassword;
    std::uint8_t stored[kWidth] = {}, given[kWidth] = {};
    const std::size_t stored_length = strnlen(field, kWidth);
    // Looks one byte past the field's width, so that a text longer than the field shows a
    // different length and is refused even when its first kWidth bytes match.
    const std::size_t given_length = strnlen(text, kWidth + 1);
    std::memcpy(stored, field, stored_length);
    std::memcpy(given, text, given_length < kWidth ? given_length : kWidth);
    const bool same = netproto::DigestEqual(stored, given, kWidth);
    return same && given_length == stored_length;
}

// The result points into the given vector: for m_users it holds only under the lock and until the
// list changes. The first match wins.
const NvrUserRecord* CUserManager::FindByName(const std::vector<NvrUserRecord>& users, const char* name) {
    if (!name)
        return nullptr;
    for (const NvrUserRecord& u : users)
        if (SameText(u.cUserName, sizeof u.cUserName, name))
            return &u;
    return nullptr;
}

// Until a store is set, Commit answers SaveFailed and leaves the list as it is.
void CUserManager::SetStore(Store store) {
    CheckedAutoLock lock(m_lock);
    m_store = std::move(store);
}

// Takes the list over without calling the store. Retire must run first, because it compares the
// old m_users with the new list.
int CUserManager::SetUserList(const std::vector<NvrUserRecord>& users) {
    CheckedAutoLock lock(m_lock);
    Retire(users);
    std::vector<NvrUserRecord>().swap(m_users);
    m_users = users;
    return 1;
}

// Runs with m_lock held by the caller. The store comes first, so a failed save leaves memory as it
// was. Retire must come before the swap, which puts the old list into the caller's vector.
UserStatus CUserManager::Commit(std::vector<NvrUserRecord>& users) {
    if (!m_store || !m_store(users))
        return UserStatus::SaveFailed;
    Retire(users);
    m_users.swap(users);
    return UserStatus::Ok;
}

// Compares by name alone: a deleted account and the old name of a renamed one are kept, while a
// changed password under the same name is not.
void CUserManager::Retire(const std::vector<NvrUserRecord>& next) {
    for (const NvrUserRecord& u : m_users) {
        if (!u.cUserName[0])
            continue;
        Retired gone{std::string(u.cUserName, strnlen(u.cUserName, sizeof u.cUserName)),
                     std::string(u.cPassword, strnlen(u.cPassword, sizeof u.cPassword))};
        if (FindByName(next, gone.name.c_str()))
            continue;
        // A name retired twice keeps only its latest password and moves to the end, so the front
        // is the oldest entry and the one dropped when the list is full.
        m_retired.erase(std::remove_if(m_retired.begin(), m_retired.end(),
                                       [&](const Retired& r) { return r.name == gone.name; }),
                        m_retired.end());
        if (m_retired.size() >= kRetired)
            m_retired.erase(m_retired.begin());
        m_retired.push_back(std::move(gone));
    }
}

UserStatus CUserManager::ReplaceUsers(const std::vector<NvrUserRecord>& users) {
    CheckedAutoLock lock(m_lock);
    // Commit swaps its argument with the old list, so it needs a copy of its own.
    std::vector<NvrUserRecord> list = users;
    return Commit(list);
}

// The callback runs under the lock on a copy, so no other change falls between reading and
// storing. Returning false drops the copy, and the store is not called.
UserStatus CUserManager::EditUsers(const std::function<bool(std::vector<NvrUserRecord>&)>& edit) {
    CheckedAutoLock lock(m_lock);
    std::vector<NvrUserRecord> list = m_users;
    if (!edit(list))
        return UserStatus::Unchanged;
    return Commit(list);
}

// Goes through EditUsersAs so that a whole new list meets the same permission check as a single
// edit.
UserStatus CUserManager::ReplaceUsersAs(int actorId, const std::vector<NvrUserRecord>& users) {
    return EditUsersAs(actorId, [&users](std::vector<NvrUserRecord>& list) {
        list = users;
        return true;
    });
}

UserStatus CUserManager::EditUsersAs(int actorId,
                                     const std::function<bool(std::vector<NvrUserRecord>&)>& edit) {
    CheckedAutoLock lock(m_lock);
    std::vector<NvrUserRecord> list = m_users;
    if (!edit(list))
        return UserStatus::Unchanged;
    if (!ChangePermitted(m_users, list, actorId))
        return UserStatus::Refused;
    return Commit(list);
}

namespace {

const NvrUserRecord* ById(const std::vector<NvrUserRecord>& users, int id) {
    for (const NvrUserRecord& u : users)
        if (u.UserID == id)
            return &u;
    return nullptr;
}

// Every field that is stored, the password only when `password`.
bool SameAccount(const NvrUserRecord& a, const NvrUserRecord& b, bool password) {
    return a.UserID == b.UserID && a.UserType == b.UserType && a.UserLock == b.UserLock &&
           std::strncmp(a.cUserName, b.cUserName, sizeof a.cUserName) == 0 &&
           (!password || std::strncmp(a.cPassword, b.cPassword, sizeof a.cPassword) == 0) &&
           a.IPAddr == b.IPAddr && std::memcmp(a.macAddr, b.macAddr, sizeof a.macAddr) == 0 &&
           std::memcmp(a.NVRRight, b.NVRRight, sizeof a.NVRRight) == 0;
}

} // namespace

// An actor of type 0 that is not locked may change anything, provided that account 0 stays, with
// type 0, unlocked and with each right it had. Any other actor, a locked type 0 one included, may
// change only its own password. An actor missing from the old list may change nothing.
bool CUserManager::ChangePermitted(const std::vector<NvrUserRecord>& before,
                                   const std::vector<NvrUserRecord>& after, int actorId) {
    const NvrUserRecord* actor = ById(before, actorId);
    if (!actor)
        return false;
    if (actor->UserType == 0 && actor->UserLock != 1) {
        const NvrUserRecord* admin = ById(after, 0);
        if (!admin || admin->UserType != 0 || admin->UserLock != 0)
            return false;
        if (const NvrUserRecord* was = ById(before, 0))
            for (int row = 0; row < 5; ++row)
                for (int word = 0; word < 4; ++word)
                    if (was->NVRRight[row][word] & ~admin->NVRRight[row][word])
                        return false;
        return true;
    }
    // With unique IDs, equal sizes and each old ID found again leave no room for an added account.
    if (after.size() != before.size())
        return false;
    for (const NvrUserRecord& was : before) {
        const NvrUserRecord* now = ById(after, was.UserID);
        // The password is compared for each account except the actor's own.
        if (!now || !SameAccount(was, *now, was.UserID != actorId))
            return false;
    }
    return true;
}

int CUserManager::GetUserList(std::vector<NvrUserRecord>& users) {
    CheckedAutoLock lock(m_lock);
    users = m_users;
    return 1;
}

// Rights are bits in rows of four words. For RT_OTHER the numbers 400 to 431 are the bits of the
// first word of row 4, so 403 is bit 3. For the other types the type picks the row, and number 37
// is bit 5 of word 1. Numbers and types out of range give 0.
int CUserManager::RightBit(const NvrUserRecord& user, int rightType, int number) {
    if (rightType == RT_OTHER) {
        const int bit = number - 400;
        return bit >= 0 && bit < 32 && (user.NVRRight[4][0] >> bit & 1u) ? 1 : 0;
    }
    if (rightType < RT_PREVIEW || rightType > RT_PLAYBACK || number < 0 || number >= 128)
        return 0;
    return user.NVRRight[rightType][number / 32] >> (number % 32) & 1u ? 1 : 0;
}

int CUserManager::CheckUserRight(const char* userName, int rightType, int number) {
    CheckedAutoLock lock(m_lock);
    const NvrUserRecord* u = FindByName(m_users, userName);
    return u ? RightBit(*u, rightType, number) : 0;
}

// A locked account has no rights: what its sessions still ask is refused.
int CUserManager::CheckUserRightByID(int userId, int rightType, int number) {
    CheckedAutoLock lock(m_lock);
    for (const NvrUserRecord& u : m_users)
        if (u.UserID == userId)
            return u.UserLock == 1 ? 0 : RightBit(u, rightType, number);
    return 0;
}

// The name guards against an ID that now belongs to another account: the ID matches, the name
// differs, and the answer is false. A null name checks the ID and the lock alone.
bool CUserManager::AccountActive(int userId, const char* name) {
    CheckedAutoLock lock(m_lock);
    for (const NvrUserRecord& u : m_users)
        if (u.UserID == userId)
            return u.UserLock != 1 && (!name || std::strncmp(u.cUserName, name, sizeof u.cUserName) == 0);
    return false;
}

// Hands out rows 0 to 3 only. Each buffer that is not null must hold a full row; for an unknown ID
// the buffers stay untouched and the result is 0.
int CUserManager::GetUserInfo(int userId, BYTE* row0, BYTE* row1, BYTE* row2, BYTE* row3) {
    CheckedAutoLock lock(m_lock);
    for (const NvrUserRecord& u : m_users) {
        if (u.UserID != userId)
            continue;
        BYTE* rows[4] = {row0, row1, row2, row3};
        for (int r = 0; r < 4; ++r)
            if (rows[r])
                std::memcpy(rows[r], u.NVRRight[r], sizeof u.NVRRight[r]);
        return 1;
    }
    return 0;
}

// Returns the user's ID, or a LOGIN_ code when refused; callers take a result of 0 or more as
// success. userType is written only on success.
int CUserManager::CheckLogin(const char* userName, const char* password, int* userType, DWORD clientIp,
                             const BYTE* clientMac) {
    CheckedAutoLock lock(m_lock);
    const NvrUserRecord* u = FindByName(m_users, userName);
    if (!u)
        return LOGIN_NO_USER;
    // A remote login from outside the account's binding is refused before the password is looked
    // at: the answer tells a guesser elsewhere nothing about the password.
    static const BYTE kNoMac[6] = {};
    // An all-zero stored MAC means that the account is not bound to one.
    const bool macBound = std::memcmp(u->macAddr, kNoMac, sizeof kNoMac) != 0;
    const bool macMatches = clientMac && std::memcmp(u->macAddr, clientMac, sizeof u->macAddr) == 0;
    // An address of 0 together with a null MAC marks a login at the machine itself, which the
    // binding does not concern. With an address but no MAC, an account bound to a MAC is refused.
    if (clientIp != 0 || clientMac) {
        if (u->IPAddr != 0 && clientIp != u->IPAddr)
            return LOGIN_IP_MISMATCH;
        if (macBound && !macMatches)
            return LOGIN_MAC_MISMATCH;
    }
    if (!password || !SamePassword(u->cPassword, password))
        return LOGIN_BAD_PASSWORD;
    // Checked after the password, so only a caller who knows it learns that the account is
    // disabled.
    if (u->UserLock == 1)
        return LOGIN_DISABLED;
    if (userType)
        *userType = u->UserType;
    return u->UserID;
}

// The callbacks stand for the client's side: names tells whether a stored name is the one the
// client sent, proves whether its proof fits a password. The account is filled in only when the
// result is Ok. The names callback runs under m_lock, proves outside it.
DWORD CUserManager::CheckRemoteLogin(netproto::LoginGuard& guard, DWORD peer, const BYTE* clientMac,
                                     const std::function<bool(const std::string& name)>& names,
                                     const std::function<bool(const std::string& password)>& proves,
                                     NvrUserRecord* account, bool mayWait) {
    using Admission = netproto::LoginGuard::Admission;
    // Asks about the address alone, before either callback runs, so a peer that is backed off
    // costs no comparison.
    if (guard.Admit(peer, "") == Admission::PeerWaits)
        return netproto::status::LoginBackedOff;
    NvrUserRecord found;
    bool named = false;
    {
        // Every stored name is compared, wherever the one named sits.
        CheckedAutoLock lock(m_lock);
        // names stands before the test of named, so it is still called after a match. The record
        // is copied because no pointer into m_users may outlive the lock.
        for (const NvrUserRecord& u : m_users)
            if (u.cUserName[0] && names(std::string(u.cUserName, strnlen(u.cUserName, sizeof u.cUserName))) &&
                !named) {
                found = u;
                named = true;
            }
    }
    if (!named) {
        // A name no account holds: the one proof of a known name's work, with the password a retired
        // account of that name had when there is one. A client that still logs in with what was
        // right before the account was deleted or renamed (a session keeper's relogins) guesses
        // nothing: it is refused without counting against the address, and told that the refusal is
        // final. Any other secret counts.
        std::string retired(sizeof found.cPassword - 1, '\0');
        bool wasAccount = false;
        {
            CheckedAutoLock lock(m_lock);
            for (const Retired& r : m_retired)
                if (names(r.name) && !wasAccount) {
                    retired = r.password;
                    wasAccount = true;
                }
        }
        // proves stands first so that it runs whether or not a retired account was found.
        if (proves(retired) && wasAccount)
            return netproto::status::AccountGone;
        // Counted under an empty name, since there is no account to count it against.
        guard.Failed(peer, "");
        return netproto::status::ChallengeRefused;
    }
    const std::string name(found.cUserName, strnlen(found.cUserName, sizeof found.cUserName));
    const std::string password(found.cPassword, strnlen(found.cPassword, sizeof found.cPassword));
    // An account backed off for this peer is refused as an unknown name is, with the same work: the
    // answer does not tell a guesser which names exist.
    const Admission admitted = guard.Admit(peer, name, mayWait);
    switch (admitted) {
    case Admission::PeerWaits:
        return netproto::status::LoginBackedOff;
    case Admission::AccountWaits:
        (void)proves(password); // not counted: the login was not checked
        return netproto::status::ChallengeRefused;
    case Admission::Check:
    case Admission::Settle:
        break;
    }
    // With the stored password the check answers the binding and the lock alone.
    int type = 0;
    // The lock was released since the record was copied, so this looks the account up again: one
    // deleted or given another password meanwhile yields a negative verdict and ends as
    // ChallengeRefused. The address is turned to host order, the form the binding is compared in.
    const int verdict = CheckLogin(name.c_str(), password.c_str(), &type, ntohl(peer), clientMac);
    // Kept in its own statement so that the proof is worked out even when the verdict already
    // refuses.
    const bool proved = proves(password);
    const bool right = verdict >= 0 && proved;
    const DWORD refusal = verdict == LOGIN_IP_MISMATCH    ? netproto::status::BoundToOtherIp
                          : verdict == LOGIN_MAC_MISMATCH ? netproto::status::BoundToOtherMac
                                                          : netproto::status::ChallengeRefused;
    if (admitted == Admission::Settle) {
        // Checked during the account's short back-off: a wrong one is answered at once, a right one
        // after the back-off.
        const Admission settled = guard.Settle(peer, name, right);
        // The outcome has already gone to the guard through Settle, so this path returns without
        // calling Failed.
        if (!right)
            return refusal;
        if (settled != Admission::Check) // the back-off went on: not counted, not checked again
            return settled == Admission::PeerWaits ? netproto::status::LoginBackedOff
                                                   : netproto::status::ChallengeRefused;
    }
    if (right) {
        guard.Succeeded(peer, name);
        if (account)
            *account = found;
        return netproto::status::Ok;
    }
    // Refusals for the binding or the lock count as failures too, just as a wrong proof does.
    guard.Failed(peer, name);
    return refusal;
}

// The checks run in a fixed order and the first that fails decides the result: unknown user, wrong
// old password, confirmation that differs, failed save.
int CUserManager::ModifyPassword(const char* userName, const char* oldPassword, const char* newPassword,
                                 const char* confirmation) {
    int result;
    {
        CheckedAutoLock lock(m_lock);
        const NvrUserRecord* u = FindByName(m_users, userName);
        if (!u) {
            result = PASSWORD_NO_USER;
        } else if (!oldPassword || !SamePassword(u->cPassword, oldPassword)) {
            result = PASSWORD_OLD_WRONG;
        } else if (!newPassword || !confirmation || std::strcmp(newPassword, confirmation) != 0) {
            result = PASSWORD_CONFIRM_DIFFERS;
        } else {
            std::vector<NvrUserRecord> list = m_users;
            // u points into m_users, so its offset finds the same account in the copy.
            NvrUserRecord& changed = list[static_cast<std::size_t>(u - m_users.data())];
            std::memset(changed.cPassword, 0, sizeof changed.cPassword);
            std::strncpy(changed.cPassword, newPassword, sizeof changed.cPassword - 1);
            result = Commit(list) == UserStatus::Ok ? PASSWORD_CHANGED : PASSWORD_SAVE_FAILED;
        }
    }
    // Indexed by the result, so the PASSWORD_ values must stay in step with it; 0 means no
    // message.
    static const UINT texts[6] = {1691, 0, 3509, 1692, 1693, 0};
    // Runs after the lock's scope has ended, so a message that stays open does not hold up logins
    // and rights checks.
    if (MessageFunc show = s_message.load(); show && texts[result])
        show(texts[result]);
    return result;
}

int CUserManager::GetUserCount() {
    CheckedAutoLock lock(m_lock);
    return static_cast<int>(m_users.size());
}

// text must have count readable bytes, and out must have room for the encoded text and its NUL. A
// null text or a count of 0 or less writes an empty string.
void CUserManager::EncodePassword(const char* text, char* out, int count) {
    if (!out)
        return;
    const std::string coded =
        text && count > 0 ? netproto::EncodeLoginText(std::string_view(text, count)) : "";
    std::memcpy(out, coded.c_str(), coded.size() + 1);
}

// Reads up to the NUL, at most 260 bytes; null gives an empty string.
std::string CUserManager::EncodeLoginText(const char* text) {
    return text ? netproto::EncodeLoginText(std::string_view(text, strnlen(text, 260))) : std::string();
}
