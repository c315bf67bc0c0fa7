#include "engine/startup.h"

#include "db/database.h"
#include "platform/win32/registry.h"

#include <cstdlib>
#include <cstring>

HANDLE TakeInstanceMutex(const char* name) {
    HANDLE mutex = CreateMutex(nullptr, TRUE, name);
    if (mutex && GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        return nullptr;
    }
    return mutex;
}

namespace {

const char kKey[] = "softWare\\Mirax-Server";

bool ReadText(HKEY key, const char* name, char* text, DWORD size) {
    DWORD type = 0, length = size - 1;
    std::memset(text, 0, size);
    return RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &length) ==
               ERROR_SUCCESS &&
           (type == REG_SZ || type == REG_EXPAND_SZ);
}

bool ReadFlag(HKEY key, const char* name) {
    char text[256];
    return ReadText(key, name, text, sizeof text) && !std::strcmp(text, "1");
}

void WriteZero(HKEY key, const char* name) {
    RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>("0"), 2);
}

} // namespace

int ApplyConfigFlags(int (*restore)(const char* configName)) {
    HKEY key = nullptr;
    if (RegCreateKeyEx(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return 0;
    int done = 0;
    if (ReadFlag(key, "BRestoreConfig")) {
        char name[256];
        if (ReadText(key, "ConfigName", name, sizeof name) && restore)
            restore(name);
        done = 1;
    } else if (ReadFlag(key, "BReSetConfig")) {
        if (g_NvrDatabase.ClearAllTables() != 1) {
            // Asked again at the next start rather than answered as done.
            RegCloseKey(key);
            return 0;
        }
        done = 2;
    }
    WriteZero(key, "BReSetConfig");
    WriteZero(key, "BRestoreConfig");
    RegCloseKey(key);
    return done;
}

namespace {

// Starts the repair of a damaged disk and waits for it; false when it did not finish in time (a
// repair that never completes would leave the program waiting at start-up forever).
bool RepairFinished(char letter, DWORD limitMs) {
    FixFormatedDisk(letter);
    DWORD waited = 0;
    while (GetFixProgress(letter) != 100 && waited < limitMs) {
        Sleep(10);
        waited += 10;
    }
    return GetFixProgress(letter) == 100;
}

} // namespace

std::string UnwritableStorePart(char letter) {
    // Folders are judged by their read-only mark, files by theirs and by an open for writing (which
    // changes nothing): a read-only file system refuses every file, and the store's folder is named
    // (no file of it is at fault); missing rights refuse the file, which is named.
    const std::string root = std::string(1, letter) + ":/_NVR_DIR_";
    auto walk = [&root](auto& self, const std::string& folder) -> std::string {
        const DWORD attributes = GetFileAttributes(folder.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
            return "";
        if (attributes & FILE_ATTRIBUTE_READONLY)
            return folder;
        WIN32_FIND_DATA found;
        HANDLE find = FindFirstFile((folder + "/*").c_str(), &found);
        if (find == INVALID_HANDLE_VALUE)
            return "";
        std::string part;
        do {
            const std::string name = found.cFileName;
            if (name == "." || name == "..")
                continue;
            const std::string path = folder + "/" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                part = self(self, path);
                continue;
            }
            if (found.dwFileAttributes & FILE_ATTRIBUTE_READONLY) {
                part = path;
                continue;
            }
            HANDLE file =
                CreateFile(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file != INVALID_HANDLE_VALUE) {
                CloseHandle(file);
                continue;
            }
            const DWORD error = GetLastError();
            if (error == ERROR_WRITE_PROTECT)
                part = root;
            else if (error == ERROR_ACCESS_DENIED)
                part = path;
        } while (part.empty() && FindNextFile(find, &found));
        FindClose(find);
        return part;
    };
    return walk(walk, root);
}

int RepairRecordDisk(char letter, DWORD limitMs) {
    const int state = CheckDisk(letter);
    if (state != 1)
        return state;
    return RepairFinished(letter, limitMs) ? CheckDisk(letter) : 1;
}

int InitRecordDisks(SERVICE_PARAM* params, BOOL autoStart, DWORD repairLimitMs,
                    std::vector<DiskStartNote>* notes) {
    char letters[27]{};
    const int configured = g_NvrDatabase.GetNVRSysDisk(letters);
    int count = 0;
    auto note = [&](char letter, DiskStartNote::Kind kind, std::string path, std::string cause) {
        if (notes)
            notes->push_back({letter, kind, std::move(path), std::move(cause)});
    };
    for (int i = 0; i < configured && i < 26; ++i) {
        const char letter = letters[i];
        // A drive that is not there is no disk to prepare: named with its path, not offered for
        // preparation.
        std::string path;
        bool inTable = false;
        if (std::string cause = win32::MissingDriveCause(letter, &path, &inTable); !cause.empty()) {
            note(letter, inTable ? DiskStartNote::TargetMissing : DiskStartNote::NotInTable, path,
                 std::move(cause));
            continue;
        }
        const char name[3] = {letter, ':', 0};
        // A store that cannot be written (a read-only file system, a file without rights) can neither
        // record nor be repaired: it is named as it is, never offered for preparation, which would
        // erase it, and a sound one is opened for playback only.
        if (std::string part = UnwritableStorePart(letter); !part.empty()) {
            const bool sound = CheckDisk(letter) == STOR_DISK_READ_ONLY;
            std::string cause = std::string("the store on recording disk ") + name + " cannot be written (" +
                                part + ": read-only or no rights); " +
                                (sound ? "its recordings are kept for playback" : "it is left out");
            note(letter, sound ? DiskStartNote::PlaybackOnly : DiskStartNote::Unwritable, std::move(part),
                 std::move(cause));
            if (sound)
                params->diskLetters[count++] = letter;
            continue;
        }
        const int state = CheckDisk(letter);
        if (state == 0) {
            // A recording disk whose store has gone is no disk to prepare over: the disk meant for the
            // folder may not be mounted there.
            path = win32::FindDrive(letter) ? win32::FindDrive(letter)->target : "";
            note(letter, DiskStartNote::NoStore, path,
                 std::string("recording disk ") + name + " (" + path +
                     ") holds no record store; is its disk mounted? It is left out");
            continue;
        }
        if (state == 3) {
            note(letter, DiskStartNote::InUse, "",
                 std::string("the store on recording disk ") + name +
                     " is open in another program; it is left out");
            continue;
        }
        if (state == 1) {
            const bool finished = RepairFinished(letter, repairLimitMs);
            if (!finished || CheckDisk(letter) != 2) {
                note(letter, DiskStartNote::RepairFailed, "",
                     std::string("recording disk ") + name +
                         (finished ? " stays damaged after its repair (result " +
                                         std::to_string(GetFixError(letter)) + ")"
                                   : " was not repaired in time") +
                         "; it is left out");
                continue;
            }
            const bool lost = GetFixError(letter) == FIX_CAMERA_LOST;
            note(letter, lost ? DiskStartNote::CamerasLost : DiskStartNote::Repaired, "",
                 std::string("recording disk ") + name + " was repaired" +
                     (lost ? "; some recordings no longer belong to a camera" : ""));
        }
        params->diskLetters[count++] = letter;
    }
    (void)autoStart; // the question to the operator (no disk, no automatic start) belongs to the window layer
    params->diskNum = static_cast<BYTE>(count);
    params->maxRecordTasks = 64;
    params->maxPlaybackTasks = 64;
    return count;
}

int RemoteConfigPort() {
    const char* moved = std::getenv("TAVO_CONFIG_PORT");
    const int port = moved ? std::atoi(moved) : 0;
    return port > 0 && port < 65536 ? port : 65535;
}
