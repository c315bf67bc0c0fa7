// store-check: after a run of the operator program, the demo drive is a prepared, sound record store
// that holds recordings of the first camera from the last hour. Exit 0 when it does.
// usage: store-check DRIVE_LETTER (the program folder is TAVO_HOME)
#include "engine/app_object.h"
#include "engine/quarvane_store.h"
#include "engine/stream_mag.h"
#include "quarvane/quarvane.h"

#include <cstdio>
#include <ctime>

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
    int found = -1;
    {
        CStreamMag reader(&recorders.Store());
        const LONG slot = reader.OpenStream(
            0, 0xFF, [](LONG, LONG, const BYTE*, LONG, LONG) {}, 0);
        const LONG now = static_cast<LONG>(std::time(nullptr));
        if (slot >= 0) {
            found = reader.OpenSegment(slot, 0xFF, now - 3600, now + 60, nullptr);
            reader.CloseStream(slot);
        }
    }
    recorders.CloseStore();
    if (found < 0) {
        std::fprintf(stderr, "store-check: no recording of camera 0 in the last hour\n");
        return 1;
    }
    std::printf("store-check: drive %c: sound, camera 0 recorded\n", drive);
    return 0;
}
