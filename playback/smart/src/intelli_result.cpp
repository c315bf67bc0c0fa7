#include "playback/widgets/host.h"

#include <algorithm>
#include <cstdio>
#include "smart/segments.h"
#include "smart/smart_windows.h"

namespace {
// The preview worker asks the window's own thread to show the pending time: the search window is
// driven from the user-interface thread only.
constexpr UINT WM_INTELLI_PREVIEW_NOW = WM_APP + 0x2E1;
} // namespace

BEGIN_MESSAGE_MAP(CIntelliShowRecordWnd, CWnd)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_ERASEBKGND()
ON_WM_DESTROY()
ON_MESSAGE(WM_INTELLI_TIME, OnTime)
ON_MESSAGE(WM_PLAYBAR_DRAG_BEGIN, OnDragBegin)
ON_MESSAGE(WM_PLAYBAR_DRAG_END, OnDragEnd)
ON_MESSAGE(WM_PLAYBAR_SEEK, OnPreview)
ON_MESSAGE(WM_PLAYBTN_CLICK, OnButton)
ON_MESSAGE(WM_INTELLI_NOP, OnNothing)
ON_MESSAGE(WM_INTELLI_PREVIEW_NOW, OnPreviewNow)
END_MESSAGE_MAP()

CIntelliShowRecordWnd::CIntelliShowRecordWnd() {
    m_stop = CreateEvent(nullptr, TRUE, FALSE, nullptr);
}

CIntelliShowRecordWnd::~CIntelliShowRecordWnd() {
    StopWorker();
    if (m_stop)
        CloseHandle(m_stop);
}

BOOL CIntelliShowRecordWnd::Create(const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(nullptr, "IntelliRecordWnd", WS_CHILD | WS_VISIBLE | WS_TABSTOP, rect, parent, id);
}

BOOL CIntelliShowRecordWnd::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE))
        return TRUE;
    return CWnd::PreTranslateMessage(msg);
}

int CIntelliShowRecordWnd::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    CRect c;
    GetClientRect(&c);
    m_timeBar.Create(c, this, IDC_INTELLI_TIMEBAR, 0);
    m_timeBar.SetTypeColor(0, RGB(255, 199, 0));
    m_timeBar.SetTypeColor(1, RGB(108, 177, 255));
    m_timeBar.SetTypeColor(2, RGB(255, 215, 45));
    m_timeBar.SetTypeColor(4, RGB(45, 255, 44));
    m_timeBar.SetTypeColor(8, RGB(254, 4, 6));
    m_btnLevelDown.Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(0, 0, 33, 16), this,
                          IDC_INTELLI_LEVEL_DOWN);
    m_btnLevelUp.Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(0, 0, 33, 16), this,
                        IDC_INTELLI_LEVEL_UP);
    m_btnLevelDown.SetBitmapIds(531, RGB(255, 0, 255), 533, RGB(255, 0, 255));
    m_btnLevelUp.SetBitmapIds(534, RGB(255, 0, 255), 532, RGB(255, 0, 255));
    return 0;
}

void CIntelliShowRecordWnd::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    if (!m_timeBar.m_hWnd)
        return;
    m_btnLevelDown.MoveWindow(cx - 67, cy - 20, 33, 16);
    m_btnLevelUp.MoveWindow(cx - 107, cy - 20, 33, 16);
    m_timeBar.MoveWindow(2, 3, std::max(0, cx - 4), std::max(0, cy - 27));
    m_rowHeight = std::max(0, cy - 27);
    m_timeBar.m_nContentHeight = m_rowHeight;
}

BOOL CIntelliShowRecordWnd::OnEraseBkgnd(CDC* dc) {
    CRect c;
    GetClientRect(&c);
    dc->FillSolidRect(&c, RGB(47, 52, 57));
    return TRUE;
}

void CIntelliShowRecordWnd::OnDestroy() {
    StopWorker();
    m_timeBar.RemoveRow(-1);
    CWnd::OnDestroy();
}

void CIntelliShowRecordWnd::SetRange(time_t start, time_t end) {
    m_start = start;
    m_end = end;
}

void CIntelliShowRecordWnd::LoadCamera(int camera) {
    const PlaybackWidgetHost& host = PbHost();
    if (camera < 0 || camera >= kPbCameraSlots || !host.m_bSlotUsed[camera])
        return;
    m_camera = camera;
    PlayBarRow row;
    row.m_nRowId = 0;
    row.m_nDeviceIndex = camera;
    std::snprintf(row.m_szName, sizeof row.m_szName, "%s", static_cast<LPCSTR>(host.m_strCameraName[camera]));
    m_timeBar.RemoveRow(-1);
    m_timeBar.SetRow(row);
    std::vector<smart::RecordPiece> pieces;
    smart::QueryPieces(host.m_pDiskClass, camera, m_start, m_end, &pieces, true);
    PlayBarSection* head = nullptr;
    PlayBarSection** tail = &head;
    for (const smart::RecordPiece& p : pieces) {
        auto* node = new (std::nothrow) PlayBarSection;
        if (node == nullptr) {
            OutputDebugStringA("QV-TRACE CIntelliShowRecordWnd RecordLink new pTmp Failed !\n");
            break;
        }
        node->m_nRowId = 0;
        node->m_tStart = PbTime(p.start);
        node->m_tEnd = PbTime(p.end);
        node->m_nRecordType = p.type;
        *tail = node;
        tail = &node->m_pNext;
    }
    m_timeBar.SetSections(head, 0);
    FreePlayBarSections(head);
    if (m_start >= time_t(kPbNoTime) && m_end > m_start) {
        m_timeBar.SetTimeRange(PbTime(m_start), PbTime(m_end));
        m_timeBar.SetCurTime(PbTime(m_start));
    }
    m_timeBar.Invalidate();
}

int CIntelliShowRecordWnd::SectionCount() {
    PlayBarEntry entry;
    if (!m_timeBar.PlayBar_GetElementbyIndex(0, &entry))
        return 0;
    int n = 0;
    for (PlayBarSection* s = entry.m_pSections; s; s = s->m_pNext)
        ++n;
    FreePlayBarSections(entry.m_pSections);
    return n;
}

LRESULT CIntelliShowRecordWnd::OnTime(WPARAM t, LPARAM) {
    m_timeBar.SetCurTime(PbTime(t));
    return 0;
}

LRESULT CIntelliShowRecordWnd::OnButton(WPARAM id, LPARAM) {
    const int level = m_timeBar.GetZoomLevel();
    if (id == IDC_INTELLI_LEVEL_DOWN && level > kPlayBarMinZoom)
        m_timeBar.SetZoomLevel(level - 1);
    else if (id == IDC_INTELLI_LEVEL_UP && level < kPlayBarMaxZoom)
        m_timeBar.SetZoomLevel(level + 1);
    m_timeBar.Invalidate();
    return 0;
}

LRESULT CIntelliShowRecordWnd::OnPreview(WPARAM, LPARAM t) {
    m_pending = time_t(PbTime(t));
    if (m_worker == nullptr)
        PreviewStep();
    return 0;
}

void CIntelliShowRecordWnd::PreviewStep() {
    const time_t t = m_pending.exchange(0);
    if (t == 0)
        return;
    m_timeBar.SetCurTime(PbTime(t));
    if (CDlgIntelliPlay* play = SmartHost().m_pPlay)
        play->PreviewFirstPicture(m_camera, 0, t, m_end);
}

DWORD WINAPI CIntelliShowRecordWnd::PreviewWorker(LPVOID parameter) {
    auto* self = static_cast<CIntelliShowRecordWnd*>(parameter);
    while (WaitForSingleObject(self->m_stop, 5) == WAIT_TIMEOUT)
        if (self->m_pending != 0 && !self->m_previewPosted.exchange(true))
            ::PostMessage(self->m_hWnd, WM_INTELLI_PREVIEW_NOW, 0, 0);
    ResetEvent(self->m_stop);
    return 0;
}

LRESULT CIntelliShowRecordWnd::OnPreviewNow(WPARAM, LPARAM) {
    m_previewPosted = false;
    PreviewStep();
    return 0;
}

LRESULT CIntelliShowRecordWnd::OnDragBegin(WPARAM, LPARAM) {
    if (m_worker == nullptr && m_stop)
        m_worker = CreateThread(nullptr, 0, &CIntelliShowRecordWnd::PreviewWorker, this, 0, nullptr);
    return 0;
}

LRESULT CIntelliShowRecordWnd::OnDragEnd(WPARAM, LPARAM) {
    StopWorker();
    return 0;
}

void CIntelliShowRecordWnd::StopWorker() {
    if (m_worker == nullptr)
        return;
    SetEvent(m_stop);
    WaitForSingleObject(m_worker, INFINITE);
    CloseHandle(m_worker);
    m_worker = nullptr;
}
