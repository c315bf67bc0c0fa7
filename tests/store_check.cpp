// store-check: after a run of the operator program, the demo drive is a prepared, sound record store
// that holds recordings of each camera named (the first camera when none is) from the last hour.
// Exit 0 when it does.
// usage: store-check DRIVE_LETTER [CAMERA...] (cameras from 0; the program folder is TAVO_HOME)
#include "engine/app_object.h"
#include "engine/quarvane_store.h"
#include "engine/stream_mag.h"
#include "quarvane/quarvane.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

int main(int argc, char** argv) {
    const char drive = argc > 1 ? argv[1][0] : 'R';
    const int state = CheckDisk(drive);
    if (state != 2) {
        std::fprintf(stderr, "store-check: drive %c: is not a sound store (check %d)\n", drive, state);
        return 1;
    }
    CPulseFilter& recorders = theApp.m_sys.m_PulseFilter;
    recorders.Store().SetLibrary(QuarvaneStoreLibrary());
    SERVICE_PARAM params{};
    params.diskNum = 1;
    params.diskLetters[0] = drive;
    params.maxRecordTasks = 4;
    params.maxPlaybackTasks = 4;
    if (recorders.OpenStore(&params) != 1) {
        std::fprintf(stderr, "store-check: the store on %c: does not open\n", drive);
        return 1;
    }
    std::vector<int> cameras;
    for (int i = 2; i < argc; ++i)
        cameras.push_back(std::atoi(argv[i]));
    if (cameras.empty())
        cameras.push_back(0);
    const LONG now = static_cast<LONG>(std::time(nullptr));
    std::vector<int> missing;
    {
        CStreamMag reader(&recorders.Store());
        for (const int camera : cameras) {
            int found = -1;
            const LONG slot = reader.OpenStream(
                camera, 0xFF, [](LONG, LONG, const BYTE*, LONG, LONG) {}, 0);
            if (slot >= 0) {
                found = reader.OpenSegment(slot, 0xFF, now - 3600, now + 60, nullptr);
                reader.CloseStream(slot);
            }
            if (found < 0)
                missing.push_back(camera);
        }
    }
    recorders.CloseStore();
    for (const int camera : missing)
        std::fprintf(stderr, "store-check: no recording of camera %d in the last hour\n", camera);
    if (!missing.empty())
        return 1;
    std::printf("store-check: drive %c: sound, cameras recorded:", drive);
    for (const int camera : cameras)
        std::printf(" %d", camera);
    std::printf("\n");
    return 0;
}
