// store-count: what readers hand out after a run, for the full-disk measurements.
// usage: store-count FILE            video frames in a recorded-stream file (an export) and the bytes
//                                    of its zero runs (512 bytes or longer)
//        store-count --drive L       the same for each camera's listed recordings on drive L (read
//                                    through the record store; the program folder is TAVO_HOME)
//        store-count --written FILE...  the video frames that reached the disk in record files, listed
//                                    or not: each stretch of stream data between never-written
//                                    sectors is walked from its start (where a segment began)
// Prints one line per file or camera: "<name> frames N zeros Z bytes B segments S".
#include "media/streamformat/demux.h"
#include "media/streamformat/stream_header.h"
#include "quarvane/quarvane.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Count {
    long long frames = 0, zeros = 0, bytes = 0;
};

// Counts the video frames of a stream (its 40-byte header first) and the bytes of its zero runs.
Count CountStream(const std::vector<BYTE>& header, const std::vector<BYTE>& data) {
    Count c;
    c.bytes = static_cast<long long>(data.size());
    size_t run = 0;
    for (BYTE b : data) {
        run = b == 0 ? run + 1 : 0;
        if (run == 512) {
            c.zeros += 512;
        } else if (run > 512) {
            ++c.zeros;
        }
    }
    streamformat::StreamHeaderInfo info;
    if (header.size() < 40 || !streamformat::ParseStreamHeader(header.data(), header.size(), &info)) {
        return c;
    }
    streamformat::DemuxOptions options;
    options.capacity = data.size() + 1;
    options.waitForKeyGroup = false;
    auto demux = streamformat::StreamDemuxer::Create(info.systemFormat, header.data(), options);
    if (!demux || !demux->Input(data.data(), data.size())) {
        return c;
    }
    streamformat::StreamFrame f;
    const auto take = [&] { c.frames += streamformat::IsVideoKind(f.kind); };
    while (demux->Next(&f)) {
        take();
    }
    while (demux->Flush(&f)) {
        take();
    }
    return c;
}

void Print(const std::string& name, const Count& c, int segments) {
    std::printf("%s frames %lld zeros %lld bytes %lld segments %d\n", name.c_str(), c.frames, c.zeros,
                c.bytes, segments);
}

int CountDrive(char letter) {
    IVykStore* store = nullptr;
    if (NewDiskClass(&store) != 1) {
        return 1;
    }
    SERVICE_PARAM p{};
    p.diskNum = 1;
    p.diskLetters[0] = letter;
    p.maxRecordTasks = 4;
    p.maxPlaybackTasks = 4;
    if (store->Initialize(&p) != 1) {
        std::fprintf(stderr, "store-count: the store on %c: does not open\n", letter);
        DelDiskClass(&store);
        return 1;
    }
    for (WORD cid = 0; cid < 64; ++cid) {
        HREADSESSION rs = store->OpenReadSession(cid, 0xFF, 0, 0x7FFFFFFF);
        if (rs == 0) {
            continue;
        }
        SEGMENT_READ_INFO* list = nullptr;
        INT64 from = 0, to = 0;
        const int segments = store->GetSegmentList(rs, &list, &from, &to);
        std::vector<BYTE> header(40), data, chunk(0x40000);
        for (SEGMENT_READ_INFO* s = segments > 0 ? list : nullptr; s != nullptr; s = s->next) {
            for (DWORD at = 0;;) {
                const int n = store->ReadVideoData(rs, s, 1, at, chunk.data(), DWORD(chunk.size()));
                if (n == -3) {
                    std::memcpy(header.data(), chunk.data(), 40); // a file's header, told once
                    continue;
                }
                if (n <= 0) {
                    break;
                }
                // A file's first segment begins with the file's header: it is no frame data.
                const size_t skip =
                    at == 0 && n >= 40 && std::memcmp(chunk.data(), header.data(), 40) == 0 ? 40 : 0;
                data.insert(data.end(), chunk.begin() + long(skip), chunk.begin() + n);
                at += DWORD(n);
            }
        }
        store->CloseReadSession(rs);
        if (segments > 0) {
            Print("camera" + std::to_string(cid), CountStream(header, data), segments);
        }
    }
    store->Release();
    DelDiskClass(&store);
    return 0;
}

// The stream data area of a record file ends where its meta area begins (0xFE00000).
constexpr size_t kVideoArea = 0xFE00000;

int CountWritten(int files, char** paths) {
    Count total;
    for (int i = 0; i < files; ++i) {
        std::ifstream in(paths[i], std::ios::binary);
        std::vector<BYTE> header(40);
        if (!in.read(reinterpret_cast<char*>(header.data()), 40)) {
            continue;
        }
        std::vector<BYTE> area(kVideoArea - 40);
        in.read(reinterpret_cast<char*>(area.data()), std::streamsize(area.size()));
        area.resize(size_t(in.gcount()));
        // Stretches of data between whole 512-byte blocks of zeros (file offsets, header excluded).
        const auto zeroBlock = [&](size_t at) {
            const size_t end = std::min(area.size(), at + 512);
            return std::all_of(area.begin() + long(at), area.begin() + long(end),
                               [](BYTE b) { return b == 0; });
        };
        size_t at = 0;
        while (at < area.size()) {
            size_t end = std::min(area.size(), (at + 40 + 512) / 512 * 512 - 40); // to a block boundary
            while (end < area.size() && !zeroBlock(end)) {
                end = std::min(area.size(), end + 512);
            }
            const Count c = CountStream(header, {area.begin() + long(at), area.begin() + long(end)});
            total.frames += c.frames;
            total.bytes += c.bytes;
            at = end;
            while (at < area.size() && zeroBlock(at)) {
                at += 512;
            }
        }
    }
    Print("written", total, 0);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--written") == 0) {
        return CountWritten(argc - 2, argv + 2);
    }
    if (argc == 3 && std::strcmp(argv[1], "--drive") == 0) {
        return CountDrive(argv[2][0]);
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: store-count FILE | store-count --drive LETTER\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<BYTE> all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (all.size() < 40) {
        std::fprintf(stderr, "store-count: %s holds no stream header\n", argv[1]);
        return 1;
    }
    Print(argv[1], CountStream({all.begin(), all.begin() + 40}, {all.begin() + 40, all.end()}), 0);
    return 0;
}
