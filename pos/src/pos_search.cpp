/*
 * Searches the stored transaction records of one POS id and keeps one page of results in memory.
 * Search remembers the filter and runs Query for the first page; NextPage and PrevPage run Query
 * again from start times derived from m_history, so a page is read from the store anew each time.
 * Query refills m_list under m_pageLock, and CopyPage takes the same lock to hand out copies.
 * Search has to run before the paging calls, since it sets the filter and the history they use.
 */
#include "pos/pos_search.h"

#include "engine/app_object.h"
#include "engine/config_owner.h"
#include "platform/win32/codepage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

int CPosPlayList::AddNode(const POS_PLAY_NODE& node, POS_PLAY_NODE** added) {
    auto* copy = new (std::nothrow) POS_PLAY_NODE(node);
    if (!copy)
        return 0;
    // The copied link still points into the source list, as when CopyPage passes a node of the
    // page, so it is cut here.
    copy->next = nullptr;
    if (m_tail)
        m_tail->next = copy;
    else
        m_head = copy;
    m_tail = copy;
    ++m_count;
    if (added)
        *added = copy;
    return 1;
}

void CPosPlayList::RemoveAll() {
    while (m_head) {
        POS_PLAY_NODE* next = m_head->next;
        delete m_head;
        m_head = next;
    }
    // AddNode links through m_tail, so a stale tail would make it write into a freed node.
    m_tail = nullptr;
    m_count = 0;
}

POS_PLAY_NODE* CPosPlayList::GetNode(int index) {
    POS_PLAY_NODE* p = index >= 0 ? m_head : nullptr;
    for (; p && index > 0; --index)
        p = p->next;
    return p;
}

CPosSearch::CPosSearch(CDiskClass& store)
    : m_store(store), m_titleFormat(win32::Utf8ToGbk("P0S机%02d发生交易")) {}

LONGLONG CPosSearch::Query(LONGLONG start) {
    StoreMetaQuery query{};
    query.majorType = POS_META_MAJOR;
    query.minorType = POS_META_MINOR;
    query.start = start;
    query.end = m_end;
    query.count = PageSize;
    query.channel = static_cast<BYTE>(m_posId);
    LONGLONG last = start;
    m_more = false;
    AutoLock lock(m_pageLock.get());
    m_list.RemoveAll();
    const DWORD session = m_store.OpenReadMetaSession(query);
    if (!session)
        return last;
    // Records still on their way to the disk are found too.
    for (WORD camera = 0; camera < 64; ++camera)
        if (ConfigOwner().Device(camera).IsUsed)
            m_store.FlushData(camera);
    StoreMetaItem* items = nullptr;
    int more = 0;
    m_store.GetMetaList(session, &items, &more);
    m_more = more != 0;
    auto record = std::make_unique<POS_META_RECORD>();
    auto node = std::make_unique<POS_PLAY_NODE>();
    for (StoreMetaItem* item = items; item; item = item->next) {
        // A negative length counts as 0, since a plain cast to DWORD would turn -1 into
        // 4294967295.
        if (!PosMetaRecordFromBytes(item->data, static_cast<DWORD>(std::max<LONG>(item->length, 0)),
                                    record.get()))
            continue;
        // Set before the keyword test, so a page whose records are all filtered out still moves
        // the next page forward.
        last = record->Time;
        memset(node.get(), 0, sizeof *node);
        node->PosId = record->PosId;
        node->Time = static_cast<DWORD>(record->Time);
        snprintf(node->Title, sizeof node->Title, m_titleFormat.c_str(), static_cast<int>(record->PosId));
        memcpy(node->Text, record->Data.Text, static_cast<size_t>(record->Data.Length));
        // Bit 8 of ConnectCamera2 becomes bit 40 of the mask.
        node->CameraMask = static_cast<ULONGLONG>(record->ConnectCamera2) << 32 | record->ConnectCamera1;
        // The length bounds the search, so a zero byte inside the text does not end it.
        if (m_keywordOn &&
            std::string_view(node->Text, static_cast<size_t>(record->Data.Length)).find(m_keyword) ==
                std::string_view::npos)
            continue;
        if (!m_list.AddNode(*node)) {
            OutputDebugStringA("QV-TRACE GetPosSearchResult()  m_pParamPosPlay Failed !");
            break;
        }
    }
    m_store.CloseReadMetaSession(session);
    return last;
}

int CPosSearch::Search(LONG posId, LONGLONG start, LONGLONG end, bool keywordOn, const std::string& keyword) {
    m_posId = posId;
    m_end = end;
    m_keywordOn = keywordOn;
    m_keyword = keyword;
    const LONGLONG last = Query(start);
    m_history.assign(1, {static_cast<LONG>(start), static_cast<LONG>(last)});
    m_page = 1;
    return m_list.Count();
}

int CPosSearch::NextPage() {
    if (m_page < 1 || m_page > static_cast<int>(m_history.size()))
        return -1;
    // Pages count from 1, so m_page - 1 is the current entry. If its last record has time 500, the
    // next page starts at 501 and does not show that record again.
    const LONGLONG from = static_cast<LONGLONG>(m_history[static_cast<size_t>(m_page - 1)].second) + 1;
    const LONGLONG last = Query(from);
    ++m_page;
    // Going forward again after PrevPage finds the entry already there, and it is kept.
    if (static_cast<int>(m_history.size()) < m_page)
        m_history.push_back({static_cast<LONG>(from), static_cast<LONG>(last)});
    return m_list.Count();
}

int CPosSearch::PrevPage() {
    if (m_page < 2)
        return -1;
    --m_page;
    Query(m_history[static_cast<size_t>(m_page - 1)].first);
    return m_list.Count();
}

int CPosSearch::CopyPage(CPosPlayList& out) {
    // Keeps a Query on another thread from freeing the nodes during the copy.
    AutoLock lock(m_pageLock.get());
    out.RemoveAll();
    for (int i = 0; i < m_list.Count(); ++i) {
        POS_PLAY_NODE* node = m_list.GetNode(i);
        if (!node) {
            OutputDebugStringA("QV-TRACE m_pParamPosPlay.GetNode(i) = NULL");
            break;
        }
        if (!out.AddNode(*node)) {
            OutputDebugStringA("QV-TRACE OnNMDblclkListResult "
                               "theApp.m_pPlayFrm->m_PlaybackDlg.m_PosPlayList.AddNode Failed !");
            break;
        }
    }
    return out.Count();
}
