// Per-thread state of the class library: the message being handled, the window being created and
// the temporary objects made for unknown handles.
#pragma once

#include "mfc/wnd.h"

#include <unordered_map>

class CDC;
class CGdiObject;
class CWinThread;

struct AfxThreadState {
    MSG lastSent{};
    CWnd* pWndInit = nullptr;
    CWinThread* thread = nullptr;
    std::unordered_map<HWND, CWnd*> tempWnds;
    std::unordered_map<HDC, CDC*> tempDCs;
    std::unordered_map<HGDIOBJ, CGdiObject*> tempGdi;

    AfxThreadState() = default;
    AfxThreadState(const AfxThreadState&) = delete;
    AfxThreadState& operator=(const AfxThreadState&) = delete;
    ~AfxThreadState() { DeleteTemps(); } // a thread that never went idle frees its temporaries here
    void DeleteTemps();
};

AfxThreadState& AfxState();
// Frees the temporary window, DC and GDI objects of the calling thread.
void AfxDeleteTempMaps();
