// Shared by the tests of the playback windows (widgets, smart search, alarm log): the program's
// resources, a page window that records what the widgets send and post to it, a playback manager that
// records its seeks, and a message pump.
#pragma once

#include "playback/widgets/host.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace pbtest {

struct Message {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// A top-level window that keeps every message in the playback ranges it receives.
class CRecorderWnd : public CWnd {
public:
    BOOL CreateTop(int width = 1000, int height = 700);
    std::vector<Message> Of(UINT message) const;
    std::vector<Message> got;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

class FakeManager : public IPlaybackSeek {
public:
    void SeekTime(PbTime time) override {
        std::lock_guard<std::mutex> guard(lock);
        seeks.push_back(time);
    }
    void SetPositionReady(BOOL r) override { ready = r; }
    int GetPlayPorts(LONG* out, int max) override {
        int n = 0;
        for (LONG p : ports)
            if (n < max)
                out[n++] = p;
        return n;
    }
    void SetDisplayModeAll(int mode) override { displayModes.push_back(mode); }
    std::vector<PbTime> Seeks() {
        std::lock_guard<std::mutex> guard(lock);
        return seeks;
    }
    std::mutex lock;
    std::vector<PbTime> seeks;
    std::atomic<BOOL> ready{TRUE};
    std::vector<LONG> ports;
    std::vector<int> displayModes;
};

// Message boxes shown through the host, by text.
extern std::vector<std::string> g_boxes;
int RecordBox(HWND, LPCSTR text, UINT);

void Pump();
// Resets the host and points it at the page and the manager.
void ResetHost(CRecorderWnd* page, FakeManager* manager);

} // namespace pbtest
