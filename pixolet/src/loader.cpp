// The folder loader: the scan and the worker that decodes the thumbnails.
#include "pixolet/pixolet.h"

#include <cstdio>
#include <cstring>

// Lists the bitmap and JPEG files of one folder and decodes a thumbnail for each on a worker
// thread, which hands its results to a window through posted messages. The thread function waits
// for the run's mutex, posts the scan result, then one tile per record in record order, and at the
// end a finished message. A shared stop flag ends the tile loop early, and the generation number
// in each payload lets the receiver tell an old run from the current one.
std::string FormatFileDate(const FILETIME& written) {
    FILETIME local{};
    SYSTEMTIME t{};
    FileTimeToLocalFileTime(&written, &local);
    FileTimeToSystemTime(&local, &t);
    char text[32];
    std::snprintf(text, sizeof text, "%02d-%02d-%04d %02d:%02d:%02d", t.wMonth, t.wDay, t.wYear, t.wHour,
                  t.wMinute, t.wSecond);
    return text;
}

std::string FileDate(const std::string& path) {
    WIN32_FIND_DATA data{};
    HANDLE find = FindFirstFile(path.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return std::string();
    FindClose(find);
    return FormatFileDate(data.ftLastWriteTime);
}

CString LoadText(UINT id) {
    CString text;
    text.LoadString(id);
    return text;
}

// Leaves *out untouched and returns false both when the folder cannot be listed and when no file
// qualifies: the matches are gathered locally and swapped in at the end.
bool ScanPictureFolder(const std::string& folder, std::vector<PictureFileRecord>* out) {
    const std::string pattern = WithSlash(folder) + "*.*";
    WIN32_FIND_DATA data{};
    HANDLE find = FindFirstFile(pattern.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return false;
    std::vector<PictureFileRecord> found;
    do {
        if (data.dwFileAttributes &
            (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_SYSTEM |
             FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY))
            continue;
        const char* dot = std::strrchr(data.cFileName, '.');
        // A name without a dot is compared whole, so a file called just "bmp" also passes.
        const char* ext = dot != nullptr ? dot + 1 : data.cFileName;
        if (strcasecmp(ext, "bmp") != 0 && strcasecmp(ext, "jpeg") != 0 && strcasecmp(ext, "jpg") != 0)
            continue;
        PictureFileRecord record;
        std::snprintf(record.name, sizeof record.name, "%s", data.cFileName);
        record.size = data.nFileSizeLow;
        std::snprintf(record.date, sizeof record.date, "%s", FormatFileDate(data.ftLastWriteTime).c_str());
        found.push_back(record);
    } while (FindNextFile(find, &data));
    FindClose(find);
    if (found.empty())
        return false;
    out->swap(found);
    return true;
}

namespace {

// A posted payload belongs to the receiving window; when posting fails nobody will get it, so it
// is deleted here.
template <typename T> void PostOrFree(HWND window, UINT message, T* payload) {
    if (!::PostMessage(window, message, 0, LPARAM(payload)))
        delete payload;
}

} // namespace

UINT LoaderThreadProc(LPVOID param) {
    std::shared_ptr<LoaderRun> run = std::move(*static_cast<std::shared_ptr<LoaderRun>*>(param));
    delete static_cast<std::shared_ptr<LoaderRun>*>(param);
    // One run at a time: a run started while another stops waits here for it (never for the window).
    const DWORD taken = WaitForSingleObject(run->serial, INFINITE);
    auto* scan = new LoaderScan;
    scan->generation = run->generation;
    if (!run->stop.load() && !run->folder.empty())
        scan->ok = ScanPictureFolder(run->folder, &scan->records);
    // Copied before the post, because the window may free the scan as soon as it arrives.
    const std::vector<PictureFileRecord> records = scan->records;
    const bool ok = scan->ok;
    PostOrFree(run->window, WM_LOADER_SCANNED, scan);
    if (ok) {
        const std::string folder = WithSlash(run->folder);
        for (size_t i = 0; i < records.size() && !run->stop.load(); ++i) {
            if (run->beforeFile)
                run->beforeFile(int(i));
            // The hook may take time, so the flag is tested again before a decode starts.
            if (run->stop.load())
                break;
            auto* tile = new LoaderTile;
            tile->generation = run->generation;
            tile->index = int(i);
            tile->picture.LoadThumbnail((folder + records[i].name).c_str(),
                                        PictureTypeByTail(records[i].name), 100, 90);
            PostOrFree(run->window, WM_LOADER_TILE, tile);
        }
    }
    // An abandoned mutex is owned too and has to be released.
    if (taken == WAIT_OBJECT_0 || taken == WAIT_ABANDONED)
        ReleaseMutex(run->serial);
    // Counted down before the message goes, so that the window sees no run left when it arrives.
    run->running->fetch_sub(1);
    ::PostMessage(run->window, WM_LOADER_FINISHED, run->generation, 0);
    return 0;
}
