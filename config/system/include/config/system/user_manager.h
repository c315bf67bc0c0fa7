// CUserManager: the program's user accounts in memory. It decides every login, local or remote, and
// answers every rights question. Records enter and leave only as copies; one lock guards the list.
// Every change of the list goes through here: under the lock the new list is stored first (the store
// the program sets, the database's user table) and memory changes only once it was kept.
#pragma once

#include "core/lock.h"
#include "core/settings_records.h"
#include "platform/win32/win32.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace netproto {
class LoginGuard;
}

// Right types: rows 0..3 of NVRRight are channel masks, row 4 word 0 holds the function rights.
enum UserRightType { RT_PREVIEW = 0, RT_MANUAL_RECORD = 1, RT_PTZ = 2, RT_PLAYBACK = 3, RT_OTHER = 4 };

// Function rights: bit (number - 400) of row 4 word 0.
enum UserRightFlag {
    RF_CFG_IMPORT_EXPORT = 400,
    RF_RESTORE_DEFAULTS = 401,
    RF_POS = 402,
    RF_DISK_MANAGE = 403,
    RF_LOG_MANAGE = 404,
    RF_RECORD_BACKUP = 405,
    RF_TV_WALL = 406,
    RF_EMAP_EDIT = 407,
    RF_SHORTCUT_KEYS = 408,
    RF_WORK_LOG = 409,
    RF_CONN_MANAGE = 410,
    RF_SYSTEM_KEY_LOCK = 411,
    RF_CONFIGURE = 412,
    RF_EXIT_SYSTEM = 413,
    RF_PICTURE_BROWSE = 414,
    RF_SOFT_KEYBOARD = 415,
    RF_FILE_EXPLORER = 416,
    RF_RUN_PROGRAM = 417,
    RF_BATCH_UPGRADE = 418
};

// Result of CheckLogin: the account's UserID (0 or more) on success, else one of these.
enum LoginResult {
    LOGIN_NO_USER = -1,
    LOGIN_BAD_PASSWORD = -2,
    LOGIN_DISABLED = -3,
    LOGIN_IP_MISMATCH = -4,
    LOGIN_MAC_MISMATCH = -5
};

// Results of ModifyPassword (PASSWORD_SAVE_FAILED: the store refused the new password, which is not
// taken; no text is shown for it, the caller tells the operator).
enum {
    PASSWORD_OLD_WRONG = 0,
    PASSWORD_NO_USER = 2,
    PASSWORD_CONFIRM_DIFFERS = 3,
    PASSWORD_CHANGED = 4,
    PASSWORD_SAVE_FAILED = 5
};

// Outcome of a change of the user list.
enum class UserStatus {
    Ok,
    Unchanged,  // the edit took nothing back; nothing stored
    SaveFailed, // the store refused the list (or none is set); memory unchanged
    Refused,    // the account making the change may not make it; nothing stored
};

class CUserManager {
public:
    // Shows the string-table text of a ModifyPassword result; set by the window layer (none: silent).
    typedef void (*MessageFunc)(UINT textId);

    CUserManager();
    virtual ~CUserManager();
    CUserManager(const CUserManager&) = delete;
    CUserManager& operator=(const CUserManager&) = delete;

    // Keeps the whole new list; called under the manager's lock, true when the list was stored.
    using Store = std::function<bool(const std::vector<NvrUserRecord>&)>;
    // Where changes are stored (the program sets the database's user table). Without a store every
    // change is refused.
    void SetStore(Store store);

    // Takes the list as it was loaded from the store (at the start, on a reload): memory only.
    int SetUserList(const std::vector<NvrUserRecord>& users);
    // Stores `users` as the new list and then takes it.
    [[nodiscard]] UserStatus ReplaceUsers(const std::vector<NvrUserRecord>& users);
    // Read, change and store as one step: `edit` gets a copy of the list and returns false to leave
    // it (Unchanged); otherwise the edited copy is stored and then taken.
    [[nodiscard]] UserStatus EditUsers(const std::function<bool(std::vector<NvrUserRecord>&)>& edit);
    // The same on behalf of the account `actorId` (the Users page, the remote configuration
    // server): the result must pass ChangePermitted against the list as it is, or nothing is stored
    // (Refused).
    [[nodiscard]] UserStatus ReplaceUsersAs(int actorId, const std::vector<NvrUserRecord>& users);
    [[nodiscard]] UserStatus EditUsersAs(int actorId,
                                         const std::function<bool(std::vector<NvrUserRecord>&)>& edit);
    // Who may change what. An enabled administrator changes any account, except that the built-in
    // administrator (id 0) stays in the list as an enabled administrator with at least the rights it
    // had. Every other account changes nothing but its own password.
    static bool ChangePermitted(const std::vector<NvrUserRecord>& before,
                                const std::vector<NvrUserRecord>& after, int actorId);
    int GetUserList(std::vector<NvrUserRecord>& users);
    int CheckUserRight(const char* userName, int rightType, int number);
    int CheckUserRightByID(int userId, int rightType, int number);
    // The account exists and is not locked (its sessions may go on); with a name, the account of that
    // number still has it (a number freed by a deletion may be given to another account).
    bool AccountActive(int userId, const char* name = nullptr);
    // Copies rows 0..3 of the user's rights into the buffers given (16 bytes each); 0 when unknown.
    int GetUserInfo(int userId, BYTE* row0, BYTE* row1 = nullptr, BYTE* row2 = nullptr, BYTE* row3 = nullptr);
    // `clientIp` 0 and `clientMac` null: a local login, where bindings play no part. The address has
    // its first octet in the most significant byte, as IPAddr.
    int CheckLogin(const char* userName, const char* password, int* userType, DWORD clientIp = 0,
                   const BYTE* clientMac = nullptr);
    // A remote login, checked in an order that tells a guesser nothing it should not learn: the
    // account the request names (`names`), the login policy's back-off of the peer and of that
    // account, the account's address binding, and only then the password (`proves`, given the
    // stored one). `peer` in network byte order. Counts the outcome with the policy. Returns the
    // device protocol's status (Ok, LoginBackedOff, BoundToOtherIp, BoundToOtherMac or
    // ChallengeRefused); on success `account` is a copy of the account's record. Every refusal of a
    // name costs the same work (each stored name compared, one password proof), so its time does not
    // tell a known name from an unknown one; with `mayWait` false a short back-off of the account is
    // not waited out either, and a backed-off name answers as quickly as an unknown one.
    DWORD CheckRemoteLogin(netproto::LoginGuard& guard, DWORD peer, const BYTE* clientMac,
                           const std::function<bool(const std::string& name)>& names,
                           const std::function<bool(const std::string& password)>& proves,
                           NvrUserRecord* account, bool mayWait = true);
    [[nodiscard]] int ModifyPassword(const char* userName, const char* oldPassword, const char* newPassword,
                                     const char* confirmation);
    int GetUserCount();

    // The one-way encoding of login texts (at most 10 characters and a NUL into `out`).
    static void EncodePassword(const char* text, char* out, int count);
    static std::string EncodeLoginText(const char* text);

    static void SetMessageFunc(MessageFunc func) { s_message = func; }

private:
    static const NvrUserRecord* FindByName(const std::vector<NvrUserRecord>& users, const char* name);
    static int RightBit(const NvrUserRecord& user, int rightType, int number);
    UserStatus Commit(std::vector<NvrUserRecord>& users) TAVO_REQUIRES(m_lock);
    // Keeps the names and passwords of the accounts the new list no longer names.
    void Retire(const std::vector<NvrUserRecord>& next) TAVO_REQUIRES(m_lock);

    // An account deleted or renamed lately: what its clients may still log in with.
    struct Retired {
        std::string name, password;
    };
    static constexpr std::size_t kRetired = 32;

    // The user list lock (engine/LOCKING.md): held over the store's write and the list's change.
    CheckedLock m_lock;
    std::vector<NvrUserRecord> m_users TAVO_GUARDED_BY(m_lock);
    Store m_store TAVO_GUARDED_BY(m_lock);
    std::vector<Retired> m_retired TAVO_GUARDED_BY(m_lock); // latest last
    static std::atomic<MessageFunc> s_message;
};

// The one manager of the process (set by its constructor, cleared by its destructor).
CUserManager* GetUserManager();
