// The program's singly linked list of records. A node carries a text, five values and two heap
// buffers (allocated with malloc by the caller and handed over); the list owns nodes and buffers.
// One thread at a time; shared lists are guarded by their owner.
#pragma once

#include "platform/win32/types.h"

struct ToolListNode {
    char* m_sstr = nullptr;
    LONG m_nValue[5] = {0, 0, 0, 0, 0};
    void* m_pbuf = nullptr;
    void* m_pbuf2 = nullptr;
    ToolListNode* m_pNext = nullptr;
};

class CToolList {
public:
    CToolList() = default;
    ~CToolList();
    CToolList(const CToolList&) = delete;
    CToolList& operator=(const CToolList&) = delete;

    // Appends a node; text may be null (a copy is kept). 0, or -1 on failure (the buffers then
    // stay with the caller).
    int AddNode(const char* text, LONG v0, LONG v1, LONG v2, LONG v3, LONG v4, void* buf, void* buf2,
                ToolListNode** node = nullptr);
    ToolListNode* GetNode(int index) const;
    int GetCount() const { return m_count; }
    ToolListNode* GetTail() const;
    // Unlinks and frees the node with its text and buffers; 0 also when there is no such node.
    int RemoveAt(int index);
    // 0 when removed or not found, -1 for a null pointer.
    int RemoveNode(ToolListNode* node);
    int RemoveAll();

    // Unlinks the node at the index and hands it, with its text and buffers, to the caller (who frees
    // them with FreeNode); null when there is no such node.
    ToolListNode* DetachAt(int index);
    static void FreeNode(ToolListNode* node);

private:
    ToolListNode* m_head = nullptr;
    LONG m_count = 0;
};
