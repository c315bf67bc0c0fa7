/*
 * A singly linked list whose nodes each own a text copy, two buffers and five numbers. Only the
 * head and a count are kept, so appending and indexed access walk the chain. Removal by index or
 * by pointer goes through detaching, which keeps links and count in step, and then frees the node.
 */
#include "core/tool_list.h"

#include "platform/win32/system.h"

#include <cstdlib>
#include <cstring>
#include <new>

CToolList::~CToolList() {
    RemoveAll();
}

// The text is copied, but `buf` and `buf2` are taken over as they are and later released with
// free(), so they must come from malloc(). When -1 is returned the list is unchanged and both
// buffers still belong to the caller.
int CToolList::AddNode(const char* text, LONG v0, LONG v1, LONG v2, LONG v3, LONG v4, void* buf, void* buf2,
                       ToolListNode** node) {
    ToolListNode* n = new (std::nothrow) ToolListNode;
    if (!n) {
        OutputDebugString("QV-TRACE CToolList::AddNode Malloc PListNode Failed!");
        return -1;
    }
    if (text) {
        const size_t len = std::strlen(text);
        n->m_sstr = static_cast<char*>(std::malloc(len + 1));
        if (!n->m_sstr) {
            OutputDebugString("QV-TRACE CToolList::AddNode Malloc pnode->m_sstr Failed!");
            delete n;
            return -1;
        }
        std::memcpy(n->m_sstr, text, len + 1);
    }
    n->m_nValue[0] = v0;
    n->m_nValue[1] = v1;
    n->m_nValue[2] = v2;
    n->m_nValue[3] = v3;
    n->m_nValue[4] = v4;
    n->m_pbuf = buf;
    n->m_pbuf2 = buf2;
    if (!m_head) {
        m_head = n;
    } else {
        ToolListNode* tail = GetTail();
        if (!tail) {
            OutputDebugString("QV-TRACE CToolList::AddNode GetTrail ptail Failed!");
            std::free(n->m_sstr);
            delete n;
            return -1;
        }
        tail->m_pNext = n;
    }
    ++m_count;
    if (node)
        *node = n;
    return 0;
}

ToolListNode* CToolList::GetNode(int index) const {
    if (index < 0 || index >= m_count)
        return nullptr;
    ToolListNode* n = m_head;
    for (int i = 0; i < index && n; ++i)
        n = n->m_pNext;
    return n;
}

ToolListNode* CToolList::GetTail() const {
    ToolListNode* n = m_head;
    while (n && n->m_pNext)
        n = n->m_pNext;
    return n;
}

// The caller owns the returned node and can release it with FreeNode. A bad index gives null and
// changes nothing.
ToolListNode* CToolList::DetachAt(int index) {
    if (index < 0 || index >= m_count || !m_head)
        return nullptr;
    ToolListNode* n;
    if (index == 0) {
        n = m_head;
        m_head = n->m_pNext;
    } else {
        ToolListNode* prev = GetNode(index - 1);
        if (!prev || !prev->m_pNext)
            return nullptr;
        n = prev->m_pNext;
        prev->m_pNext = n->m_pNext;
    }
    n->m_pNext = nullptr;
    --m_count;
    return n;
}

void CToolList::FreeNode(ToolListNode* node) {
    if (!node)
        return;
    std::free(node->m_pbuf);
    std::free(node->m_pbuf2);
    std::free(node->m_sstr);
    delete node;
}

// Returns 0 for a bad index as well, since FreeNode ignores the null from DetachAt.
int CToolList::RemoveAt(int index) {
    FreeNode(DetachAt(index));
    return 0;
}

// Only a null pointer gives -1; a node that is not in this list is left alone and the result is 0.
int CToolList::RemoveNode(ToolListNode* node) {
    if (!node)
        return -1;
    int index = 0;
    for (ToolListNode* n = m_head; n; n = n->m_pNext, ++index) {
        if (n == node)
            return RemoveAt(index);
    }
    return 0;
}

int CToolList::RemoveAll() {
    while (m_head) {
        // The link must be read before the node is freed.
        ToolListNode* next = m_head->m_pNext;
        FreeNode(m_head);
        m_head = next;
    }
    m_count = 0;
    return 0;
}
