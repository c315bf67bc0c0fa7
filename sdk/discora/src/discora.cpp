/*
 * Turns the caller's map of files and folders into an ISO 9660 image with libisofs and hands it on
 * as a stream of blocks. CDModuleInit has to come first; CDShow and CDGetDeviceIndex then offer
 * and choose the target, and CDWrite builds the tree, opens the block stream and passes it to
 * WriteImage or BurnToDrive. The calls share one Library object whose lock is held for short
 * moments and not during the write itself. CDDestoryIt can therefore raise the stop flag from
 * another thread or from a progress callback, and both write loops poll it.
 */
#include "sdk/discora/discora.h"

#include "platform/win32/codepage.h"
#include "platform/win32/paths.h"

#include <libisofs/libisofs.h>
// After libisofs: in C++ the drive library declares its names in a namespace of their own, and its
// data source is the one that libisofs hands out.
#include <libburn/libburn.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int kBlock = 2048;

// The lock guards the plain fields; stop is atomic because the write loops read it without the
// lock. While writing is set, CDModuleInit and a second CDWrite return 0.
struct Library {
    std::mutex lock;
    bool initialised = false;
    bool writing = false;
    std::atomic<bool> stop{false};
    // Borrowed from the caller: the map must stay alive and unchanged until CDWrite has copied it.
    CDFileMap* files = nullptr;
    CDProgressCallback progress = nullptr;
    CDStatusCallback status = nullptr;
    CDFinishCallback finish = nullptr;
    CDDeviceCallback device = nullptr;
    DWORD chosen = CD_DEVICE_IMAGE;
};

Library& State() {
    static Library* library = new Library; // outlives every thread that may still be writing
    return *library;
}

// An unset variable and an empty one give the same result, so callers test just for empty. The
// environment is read anew on each call.
std::string Setting(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// stat follows links, so a link to a device node passes, while a regular file or a folder does
// not.
bool DriveExists(const std::string& device) {
    struct stat st {};
    return !device.empty() && ::stat(device.c_str(), &st) == 0 &&
           (S_ISBLK(st.st_mode) || S_ISCHR(st.st_mode));
}

// The label as a file name: separators, control characters and a leading dot become '_'.
std::string SafeFileName(std::string name) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed and would count
    // as control characters, spoiling GBK text.
    for (char& c : name)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20)
            c = '_';
    // Example: "../x/.." has become ".._x_.." by now and ends as "_.._x_..", a plain name inside
    // the image folder. An empty label gives "_".
    if (name.empty() || name[0] == '.')
        name.insert(name.begin(), '_');
    return name;
}

// A setting without a trailing '/' is the complete file path, and the label plays no part in it.
std::string ImagePath(const std::string& label) {
    std::string path = Setting("TAVO_DISC_IMAGE");
    if (path.empty())
        path = win32::ProgramFolder() + "/DiscImages/";
    if (path.back() == '/')
        path += SafeFileName(label) + ".iso";
    return path;
}

// A copy of the callbacks taken under the lock, so that a write can report without holding it.
// Null callbacks are skipped.
struct Callbacks {
    CDProgressCallback progress;
    CDStatusCallback status;
    CDFinishCallback finish;
    void Progress(int amount, int total, int seconds) const {
        if (progress)
            progress(amount, total, seconds, 0);
    }
    void Step(int code) const { Progress(-1, code, 0); }
    void Status(int code) const {
        if (status)
            status(0, code);
    }
    // Also turns the result into CDWrite's return value: 0 gives 1, -1 gives -1, with or without a
    // callback.
    int Finish(int result) const {
        if (finish)
            finish(result, 1);
        return result >= 0 ? 1 : -1;
    }
};

// Adds the entries of the map to the image's root; links are not followed, other special files
// are left out.
bool BuildTree(IsoImage* image, const CDFileMap& files) {
    iso_tree_set_follow_symlinks(image, 0);
    iso_tree_set_ignore_special(image, 1);
    IsoDir* root = iso_image_get_root(image);
    for (const auto& [name, path] : files) {
        const std::string native = win32::NativePath(path.c_str());
        const std::string utf8 = win32::GbkToUtf8(name);
        struct stat st {};
        // lstat looks at the entry itself: a link named directly in the map is neither folder nor
        // regular file and is left out without an error. A missing path fails the whole tree.
        if (native.empty() || ::lstat(native.c_str(), &st) != 0)
            return false;
        if (S_ISDIR(st.st_mode)) {
            IsoDir* dir = nullptr;
            // The folder is created under the map's name and then filled with the contents of the
            // path, so its name on the disc may differ from its name on the file system.
            if (iso_tree_add_new_dir(root, utf8.c_str(), &dir) < 0 ||
                iso_tree_add_dir_rec(image, dir, native.c_str()) < 0)
                return false;
        } else if (S_ISREG(st.st_mode)) {
            if (iso_tree_add_new_node(image, root, utf8.c_str(), native.c_str(), nullptr) < 0)
                return false;
        }
    }
    return true;
}

int ReadSource(burn::burn_source* source, unsigned char* buffer, int size) {
    return source->read_xt != nullptr ? source->read_xt(source, buffer, size)
                                      : source->read(source, buffer, size);
}

int SecondsSince(std::chrono::steady_clock::time_point start) {
    return int(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count());
}

// Writes the image into "<path>.part" and renames it into place when complete.
bool WriteImage(burn::burn_source* source, const std::string& path, const Callbacks& cb) {
    std::error_code ec;
    // The error is not looked at here; a folder that could not be made shows up as a failed open
    // below.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    const std::string part = path + ".part";
    // O_TRUNC drops what an earlier attempt left behind; O_NOFOLLOW makes the open fail if the
    // ".part" name is a symbolic link.
    const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const off_t size = source->get_size(source);
    const int total = int(size / kBlock);
    const auto start = std::chrono::steady_clock::now();
    std::vector<unsigned char> buffer(32 * kBlock);
    off_t done = 0;
    // Starting at -1 makes the first pass report even at 0 percent. With 6400 blocks, passes of 32
    // blocks reach 0, 1, 1, 2 percent, and the third is not reported.
    int lastPercent = -1;
    bool ok = true;
    while (ok && done < size) {
        if (State().stop) {
            source->cancel(source);
            ok = false;
            break;
        }
        // The image source hands out whole blocks one at a time, as a drive takes them.
        int n = 0;
        // A short read ends the gathering, but the blocks already in the buffer are still written.
        // If the source has run dry before its announced size, the next pass gets n == 0 and
        // fails.
        while (n < int(buffer.size()) && done + n < size) {
            const int got = ReadSource(source, buffer.data() + n, kBlock);
            if (got != kBlock)
                break;
            n += got;
        }
        if (n == 0) {
            ok = false;
            break;
        }
        ok = ::write(fd, buffer.data(), size_t(n)) == n;
        done += n;
        const int blocks = int(done / kBlock);
        if (total > 0 && blocks * 100 / total != lastPercent) {
            lastPercent = blocks * 100 / total;
            cb.Progress(blocks, total, SecondsSince(start));
        }
    }
    // The call stands before "&& ok" so that it runs after a failure too; for close this keeps the
    // descriptor from leaking.
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (ok) {
        cb.Step(CD_STEP_CLOSE);
        // Renaming after fsync and close means the final name appears only once the data is
        // complete, replacing an older image of that name.
        ok = ::rename(part.c_str(), path.c_str()) == 0;
    }
    if (!ok)
        ::unlink(part.c_str());
    return ok;
}

// Burns the image to the drive as one track, then closes the disc.
bool BurnToDrive(burn::burn_source* source, const std::string& device, const Callbacks& cb) {
    if (!burn::burn_initialize())
        return false;
    burn::burn_msgs_set_severities(const_cast<char*>("NEVER"), const_cast<char*>("SORRY"),
                                   const_cast<char*>("Discora: "));
    burn::burn_drive_info* infos = nullptr;
    // The scan takes a writable char pointer, hence the copy of the device name.
    std::string address = device;
    if (burn::burn_drive_scan_and_grab(&infos, address.data(), 1) != 1) {
        burn::burn_finish();
        return false;
    }
    burn::burn_drive* drive = infos[0].drive;
    cb.Step(CD_STEP_VALIDATE);
    burn::burn_disc_status disc;
    // The drive needs time to recognise a medium after loading, so its status is polled until it
    // is known.
    while ((disc = burn::burn_disc_get_status(drive)) == burn::BURN_DISC_UNREADY)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Other media are refused, but the objects below are still created so that one cleanup path
    // serves both outcomes.
    bool ok = disc == burn::BURN_DISC_BLANK || disc == burn::BURN_DISC_APPENDABLE;
    burn::burn_disc* target = burn::burn_disc_create();
    burn::burn_session* session = burn::burn_session_create();
    burn::burn_track* track = burn::burn_track_create();
    burn::burn_disc_add_session(target, session, BURN_POS_END);
    burn::burn_track_define_data(track, 0, 0, 0, BURN_MODE1);
    // The track takes its own reference to the source, which burn_track_free drops; CDWrite still
    // frees the one it holds.
    burn::burn_track_set_source(track, source);
    burn::burn_session_add_track(session, track, BURN_POS_END);
    burn::burn_write_opts* options = burn::burn_write_opts_new(drive);
    burn::burn_write_opts_set_perform_opc(options, 0);
    burn::burn_write_opts_set_multi(options, 0);
    burn::burn_write_opts_set_underrun_proof(options, 1);
    char reasons[BURN_REASONS_LEN];
    // Lets libburn pick a write type that suits the medium and the track; BURN_WRITE_NONE means
    // that none fits.
    if (ok && burn::burn_write_opts_auto_write_type(options, target, reasons, 0) == burn::BURN_WRITE_NONE)
        ok = false;
    if (ok) {
        cb.Step(CD_STEP_WRITE);
        const auto start = std::chrono::steady_clock::now();
        // Returns at once while libburn burns in a thread of its own, so the loops below wait
        // first for the start and then for the drive to go idle.
        burn::burn_disc_write(options, target);
        while (burn::burn_drive_get_status(drive, nullptr) == burn::BURN_DRIVE_SPAWNING)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        burn::burn_progress p{};
        bool cancelled = false;
        while (burn::burn_drive_get_status(drive, &p) != burn::BURN_DRIVE_IDLE) {
            // The flag keeps the cancel from being repeated every 250 ms. The loop goes on after
            // it, because the drive must be idle before it is released.
            if (State().stop && !cancelled) {
                burn::burn_drive_cancel(drive);
                cancelled = true;
            }
            if (p.sectors > 0)
                cb.Progress(p.sector, p.sectors, SecondsSince(start));
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        cb.Step(CD_STEP_CLOSE);
        ok = burn::burn_drive_wrote_well(drive) && !cancelled;
    }
    burn::burn_write_opts_free(options);
    burn::burn_track_free(track);
    burn::burn_session_free(session);
    burn::burn_disc_free(target);
    burn::burn_drive_release(drive, 0);
    burn::burn_drive_info_free(infos);
    burn::burn_finish();
    return ok;
}

} // namespace

int CDModuleInit(UINT message, void* window, CDFileMap* files, CDProgressCallback progress,
                 CDStatusCallback status, CDFinishCallback finish, CDDeviceCallback device) {
    Library& l = State();
    std::lock_guard<std::mutex> guard(l.lock);
    if (l.writing)
        return 0;
    l.files = files;
    l.progress = progress;
    l.status = status;
    l.finish = finish;
    l.device = device;
    l.chosen = CD_DEVICE_IMAGE;
    // Clears the stop left by CDDestoryIt; otherwise the next write would end at its first check.
    l.stop = false;
    l.initialised = true;
    return 1;
}

int CDShow(int mode) {
    Library& l = State();
    CDDeviceCallback device;
    {
        std::lock_guard<std::mutex> guard(l.lock);
        if (!l.initialised)
            return 0;
        // The callback is copied and called outside the lock, so it may itself call
        // CDGetDeviceIndex, which takes the same non-recursive mutex.
        device = l.device;
    }
    if (device == nullptr)
        return 1;
    device(win32::Utf8ToGbk("光盘映像文件 (ISO)").c_str(), CD_DEVICE_IMAGE);
    const std::string drive = Setting("TAVO_DISC_DEVICE");
    if (DriveExists(drive))
        device(win32::Utf8ToGbk(drive).c_str(), CD_DEVICE_DRIVE);
    return 1;
}

int CDGetDeviceIndex(DWORD value) {
    Library& l = State();
    std::lock_guard<std::mutex> guard(l.lock);
    // The drive is looked up again here, and a refused value leaves the earlier choice in place.
    if (value != CD_DEVICE_IMAGE && !(value == CD_DEVICE_DRIVE && DriveExists(Setting("TAVO_DISC_DEVICE"))))
        return 0;
    l.chosen = value;
    return 1;
}

int CDWrite(const char* label) {
    Library& l = State();
    CDFileMap files;
    Callbacks cb{};
    DWORD chosen;
    {
        std::lock_guard<std::mutex> guard(l.lock);
        if (!l.initialised || l.writing)
            return 0;
        l.writing = true;
        // The copy lets the caller change its map once the write is under way. A null map counts
        // as an empty one and gives an image without files.
        if (l.files != nullptr)
            files = *l.files;
        cb = {l.progress, l.status, l.finish};
        chosen = l.chosen;
    }
    // The libisofs setup is global to the process, so it runs once. Names are handed over as
    // UTF-8, whatever the locale says.
    static std::once_flag once;
    std::call_once(once, [] {
        iso_init();
        iso_set_local_charset(const_cast<char*>("UTF-8"), 0);
    });
    // The volume name: at most 32 bytes, cut before a broken double-byte character.
    std::string name = label != nullptr ? label : "";
    if (name.size() > 32) {
        size_t keep = 0;
        // Example: after 31 single-byte characters a double-byte one would end at 33, so the loop
        // stops and keeps 31 bytes.
        for (size_t i = 0; i < name.size();) {
            const size_t step = IsDBCSLeadByte(BYTE(name[i])) ? 2 : 1;
            if (i + step > 32)
                break;
            i += step;
            keep = i;
        }
        name.resize(keep);
    }
    const std::string volume = win32::GbkToUtf8(name);

    cb.Status(CD_STATUS_INIT_DRIVE);
    const std::string device = chosen == CD_DEVICE_DRIVE ? Setting("TAVO_DISC_DEVICE") : "";
    // The drive may have gone since it was chosen; the write then reports CD_STATUS_NO_DRIVE and
    // fails without building anything.
    bool ok = chosen != CD_DEVICE_DRIVE || DriveExists(device);
    if (!ok)
        cb.Status(CD_STATUS_NO_DRIVE);
    // These stay null until created, so the cleanup at the end frees just what a failed step got
    // to.
    IsoImage* image = nullptr;
    IsoWriteOpts* options = nullptr;
    burn_source* isoSource = nullptr;
    if (ok) {
        cb.Status(CD_STATUS_BUILD);
        ok = iso_image_new(volume.c_str(), &image) >= 0 && BuildTree(image, files);
    }
    if (ok) {
        iso_image_set_volume_id(image, volume.c_str());
        ok = iso_write_opts_new(&options, 1) >= 0; // Rock Ridge
    }
    if (ok) {
        iso_write_opts_set_joliet(options, 1);
        iso_write_opts_set_joliet_longer_paths(options, 1);
        // Level 3 allows files of 4 GiB and more, stored in several extents.
        iso_write_opts_set_iso_level(options, 3);
        ok = iso_image_create_burn_source(image, options, &isoSource) >= 0;
    }
    // Both libraries describe the same structure, but libburn's declaration sits in namespace
    // burn, so C++ needs the cast.
    auto* source = reinterpret_cast<burn::burn_source*>(isoSource);
    if (ok) {
        if (chosen == CD_DEVICE_DRIVE) {
            ok = BurnToDrive(source, device, cb);
        } else {
            cb.Step(CD_STEP_WRITE);
            ok = WriteImage(source, ImagePath(name), cb);
        }
    }
    if (source != nullptr)
        burn::burn_source_free(source);
    if (options != nullptr)
        iso_write_opts_free(options);
    if (image != nullptr)
        iso_image_unref(image);
    const bool stopped = l.stop;
    int result;
    if (stopped) {
        result = -1;
    } else {
        if (ok)
            cb.Step(CD_STEP_DONE);
        // Runs without the lock but with writing still set: a finish callback that calls
        // CDModuleInit gets 0.
        result = cb.Finish(ok ? 0 : -1);
    }
    std::lock_guard<std::mutex> guard(l.lock);
    l.writing = false;
    return result;
}

// Does not wait for a running write. CDWrite takes the lock again at its end, to clear writing.
int CDDestoryIt() {
    Library& l = State();
    std::lock_guard<std::mutex> guard(l.lock);
    l.initialised = false;
    l.stop = true;
    return 1;
}
