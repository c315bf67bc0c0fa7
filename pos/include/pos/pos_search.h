// Finding POS transactions again: the play list handed to playback, and the search by POS, time
// span and keyword over the store's POS meta records, 100 a page, with the history of the pages.
#pragma once

#include "core/lock.h"
#include "engine/disk_class.h"
#include "pos/pos_records.h"

#include <string>
#include <utility>
#include <vector>

// One found transaction.
struct POS_PLAY_NODE {
    LONG PosId;
    DWORD Time; // seconds since 1970 (the low 32 bits of the record's time)
    char Title[256];
    char Text[POS_TEXT_SIZE]; // NUL-terminated
    ULONGLONG CameraMask;     // ConnectCamera1 low, ConnectCamera2 high
    POS_PLAY_NODE* next;
};

// A singly linked list that owns its nodes.
class CPosPlayList {
public:
    CPosPlayList() = default;
    ~CPosPlayList() { RemoveAll(); }
    CPosPlayList(const CPosPlayList&) = delete;
    CPosPlayList& operator=(const CPosPlayList&) = delete;

    // Appends a copy of the node; 1, or 0 when it cannot be allocated.
    int AddNode(const POS_PLAY_NODE& node, POS_PLAY_NODE** added = nullptr);
    void RemoveAll();
    POS_PLAY_NODE* GetNode(int index);
    int Count() const { return m_count; }

private:
    POS_PLAY_NODE* m_head = nullptr;
    POS_PLAY_NODE* m_tail = nullptr;
    int m_count = 0;
};

class CPosSearch {
public:
    enum { PageSize = 100 };

    explicit CPosSearch(CDiskClass& store);
    CPosSearch(const CPosSearch&) = delete;
    CPosSearch& operator=(const CPosSearch&) = delete;

    // The title of a node: a format with the POS id (the program's string 5043).
    void SetTitleFormat(const std::string& format) { m_titleFormat = format; }

    // Searches from the first page: the number of nodes on it.
    int Search(LONG posId, LONGLONG start, LONGLONG end, bool keywordOn, const std::string& keyword);
    // The page after (before) the one on show; -1 when there is none to go to.
    int NextPage();
    int PrevPage();

    int PageNumber() const { return m_page; }
    bool More() const { return m_more; } // next page possible
    bool PrevEnabled() const { return m_page >= 2; }
    // Copies the page's nodes into another list (the playback page's), under the page lock.
    int CopyPage(CPosPlayList& out);
    CPosPlayList& Page() { return m_list; }

private:
    // Fills the page list from one request starting at start; the time of its last record.
    LONGLONG Query(LONGLONG start);

    CDiskClass& m_store;
    LiveLock m_pageLock;
    CPosPlayList m_list;
    std::vector<std::pair<LONG, LONG>> m_history; // (first time, last time) of each page shown
    int m_page = 0;
    bool m_more = false;
    LONG m_posId = 0;
    LONGLONG m_end = 0;
    bool m_keywordOn = false;
    std::string m_keyword;
    std::string m_titleFormat;
};
