// Arrays, lists and hash maps with the class library's interfaces. Lists and maps are walked with
// POSITION values; a POSITION stays valid until its element is removed.
#pragma once

#include "platform/mfc/object.h"
#include "platform/mfc/text.h"

#include <cstring>
#include <algorithm>
#include <type_traits>
#include <vector>

// An empty tag type that exists so a POSITION is a distinct pointer type. It is never dereferenced
// as itself: lists and maps cast it to and from their own node pointers. BEFORE_START_POSITION,
// all bits set, is a marker no node address equals, and null means the walk has ended.
struct __POSITION {};
typedef __POSITION* POSITION;
#define BEFORE_START_POSITION (reinterpret_cast<POSITION>(static_cast<intptr_t>(-1)))

// A growable array over std::vector. Growing can move the elements, so references and GetData
// pointers must not be kept across Add, InsertAt, SetAtGrow or SetSize. Pointer elements are not
// owned: removing one drops the pointer and leaves its object alone.
template <class TYPE, class ARG_TYPE = const TYPE&> class CArray : public CObject {
public:
    INT_PTR GetSize() const { return static_cast<INT_PTR>(m_data.size()); }
    INT_PTR GetCount() const { return GetSize(); }
    BOOL IsEmpty() const { return m_data.empty(); }
    INT_PTR GetUpperBound() const { return GetSize() - 1; }
    // Growth value-initializes the new elements, so numbers are 0 and pointers null. A negative
    // size counts as 0 and empties the array.
    void SetSize(INT_PTR newSize, INT_PTR growBy = -1) {
        m_data.resize(static_cast<size_t>(newSize > 0 ? newSize : 0));
    }
    void FreeExtra() { m_data.shrink_to_fit(); }
    void RemoveAll() { m_data.clear(); }

    // Indexed reads and writes go through at(), which throws std::out_of_range. A negative index
    // is caught too, because the cast to size_t makes it huge.
    const TYPE& GetAt(INT_PTR i) const { return m_data.at(static_cast<size_t>(i)); }
    TYPE& GetAt(INT_PTR i) { return m_data.at(static_cast<size_t>(i)); }
    void SetAt(INT_PTR i, ARG_TYPE value) { m_data.at(static_cast<size_t>(i)) = value; }
    TYPE& ElementAt(INT_PTR i) { return m_data.at(static_cast<size_t>(i)); }
    const TYPE& ElementAt(INT_PTR i) const { return m_data.at(static_cast<size_t>(i)); }
    const TYPE& operator[](INT_PTR i) const { return GetAt(i); }
    TYPE& operator[](INT_PTR i) { return ElementAt(i); }
    TYPE* GetData() { return m_data.data(); }
    const TYPE* GetData() const { return m_data.data(); }

    // Grows the array when needed, where SetAt would throw. With 2 elements, SetAtGrow(4, x)
    // resizes to 5, leaves 2 and 3 value-initialized and stores x at 4. A negative index is
    // ignored.
    void SetAtGrow(INT_PTR i, ARG_TYPE value) {
        if (i < 0)
            return;
        if (static_cast<size_t>(i) >= m_data.size())
            m_data.resize(static_cast<size_t>(i) + 1);
        m_data[static_cast<size_t>(i)] = value;
    }
    INT_PTR Add(ARG_TYPE value) {
        m_data.push_back(value);
        return GetSize() - 1;
    }
    INT_PTR Append(const CArray& other) {
        const INT_PTR first = GetSize();
        m_data.insert(m_data.end(), other.m_data.begin(), other.m_data.end());
        return first;
    }
    void Copy(const CArray& other) {
        if (this != &other)
            m_data = other.m_data;
    }
    // An index past the end first pads the array up to that index. With 2 elements, InsertAt(4, x)
    // pads to 4 and then inserts, giving 5. At or below the size, later elements shift up by
    // count.
    void InsertAt(INT_PTR i, ARG_TYPE value, INT_PTR count = 1) {
        if (i < 0 || count <= 0)
            return;
        if (static_cast<size_t>(i) > m_data.size())
            m_data.resize(static_cast<size_t>(i));
        m_data.insert(m_data.begin() + i, static_cast<size_t>(count), value);
    }
    void InsertAt(INT_PTR start, const CArray* other) {
        if (!other || start < 0)
            return;
        if (static_cast<size_t>(start) > m_data.size())
            m_data.resize(static_cast<size_t>(start));
        m_data.insert(m_data.begin() + start, other->m_data.begin(), other->m_data.end());
    }
    void RemoveAt(INT_PTR i, INT_PTR count = 1) {
        if (i < 0 || count <= 0 || static_cast<size_t>(i) >= m_data.size())
            return;
        // The end is clamped to the size, so a count that is too large removes the tail. With 5
        // elements, RemoveAt(3, 10) gives min(5, 13) = 5 and erases two.
        const size_t end = std::min(m_data.size(), static_cast<size_t>(i + count));
        m_data.erase(m_data.begin() + i, m_data.begin() + static_cast<std::ptrdiff_t>(end));
    }

protected:
    std::vector<TYPE> m_data;
};

class CPtrArray : public CArray<void*, void*> {};
class CObArray : public CArray<CObject*, CObject*> {};
class CStringArray : public CArray<CString, const CString&> {};
class CDWordArray : public CArray<DWORD, DWORD> {};
class CWordArray : public CArray<WORD, WORD> {};
class CByteArray : public CArray<BYTE, BYTE> {};
class CUIntArray : public CArray<UINT, UINT> {};

// A doubly linked list with one heap node per element. Nodes never move, so inserting or removing
// other elements leaves a POSITION valid. The list deletes its nodes but not objects that pointer
// elements refer to, and copying is disabled because two lists would then delete the same nodes.
template <class TYPE, class ARG_TYPE = const TYPE&> class CList : public CObject {
    struct Node {
        Node* next;
        Node* prev;
        TYPE data;
    };
    // A POSITION here is the node's address, so the conversion is free but unchecked: a position
    // from another container would be read as a node of this one.
    static Node* N(POSITION p) { return reinterpret_cast<Node*>(p); }
    static POSITION P(Node* n) { return reinterpret_cast<POSITION>(n); }

public:
    explicit CList(INT_PTR blockSize = 10) {}
    CList(const CList&) = delete;
    CList& operator=(const CList&) = delete;
    ~CList() override { RemoveAll(); }

    INT_PTR GetCount() const { return m_count; }
    INT_PTR GetSize() const { return m_count; }
    BOOL IsEmpty() const { return m_count == 0; }

    // The list must not be empty, since m_head is dereferenced without a test. The same holds for
    // GetTail, RemoveHead and RemoveTail.
    TYPE& GetHead() { return m_head->data; }
    const TYPE& GetHead() const { return m_head->data; }
    TYPE& GetTail() { return m_tail->data; }
    const TYPE& GetTail() const { return m_tail->data; }
    POSITION GetHeadPosition() const { return P(m_head); }
    POSITION GetTailPosition() const { return P(m_tail); }

    // Returns the element at pos and moves pos on, so pos already names the following element, or
    // null after the last. That lets a caller save the old position and remove that element in the
    // middle of a walk.
    TYPE& GetNext(POSITION& pos) {
        Node* n = N(pos);
        pos = P(n->next);
        return n->data;
    }
    const TYPE& GetNext(POSITION& pos) const {
        Node* n = N(pos);
        pos = P(n->next);
        return n->data;
    }
    TYPE& GetPrev(POSITION& pos) {
        Node* n = N(pos);
        pos = P(n->prev);
        return n->data;
    }
    const TYPE& GetPrev(POSITION& pos) const {
        Node* n = N(pos);
        pos = P(n->prev);
        return n->data;
    }
    TYPE& GetAt(POSITION pos) { return N(pos)->data; }
    const TYPE& GetAt(POSITION pos) const { return N(pos)->data; }
    void SetAt(POSITION pos, ARG_TYPE value) { N(pos)->data = value; }

    POSITION AddHead(ARG_TYPE value) { return InsertBefore(P(m_head), value); }
    POSITION AddTail(ARG_TYPE value) { return InsertAfter(P(m_tail), value); }
    void AddTail(const CList* other) {
        for (Node* n = other->m_head; n; n = n->next)
            AddTail(n->data);
    }
    void AddHead(const CList* other) {
        // Walks the other list from its tail because each AddHead goes in front of the previous
        // one. Adding {1, 2} to {3, 4} puts in 2 and then 1, which gives {1, 2, 3, 4}.
        for (Node* n = other->m_tail; n; n = n->prev)
            AddHead(n->data);
    }
    // A null position inserts at the head (InsertBefore) or the tail (InsertAfter).
    POSITION InsertBefore(POSITION pos, ARG_TYPE value) {
        Node* at = N(pos);
        Node* n = new Node{nullptr, nullptr, TYPE(value)};
        Link(n, at ? at->prev : nullptr, at ? at : m_head);
        return P(n);
    }
    POSITION InsertAfter(POSITION pos, ARG_TYPE value) {
        Node* at = N(pos);
        Node* n = new Node{nullptr, nullptr, TYPE(value)};
        Link(n, at ? at : m_tail, at ? at->next : nullptr);
        return P(n);
    }
    TYPE RemoveHead() {
        // The value is copied out first because RemoveAt deletes the node that holds it.
        TYPE value = m_head->data;
        RemoveAt(P(m_head));
        return value;
    }
    TYPE RemoveTail() {
        TYPE value = m_tail->data;
        RemoveAt(P(m_tail));
        return value;
    }
    // Joins the two neighbours to each other; where a neighbour is missing, m_head or m_tail is
    // updated instead. Removing the sole element therefore leaves both ends null. A null position
    // is ignored.
    void RemoveAt(POSITION pos) {
        Node* n = N(pos);
        if (!n)
            return;
        (n->prev ? n->prev->next : m_head) = n->next;
        (n->next ? n->next->prev : m_tail) = n->prev;
        --m_count;
        delete n;
    }
    void RemoveAll() {
        for (Node* n = m_head; n;) {
            // The link is read before the delete, as the node cannot be used afterwards.
            Node* next = n->next;
            delete n;
            n = next;
        }
        m_head = m_tail = nullptr;
        m_count = 0;
    }
    // The search starts after startAfter, not at it, so passing the last result back finds the
    // next match. Elements are compared with ==, which for pointers means the same address.
    POSITION Find(ARG_TYPE value, POSITION startAfter = nullptr) const {
        for (Node* n = startAfter ? N(startAfter)->next : m_head; n; n = n->next) {
            if (n->data == value)
                return P(n);
        }
        return nullptr;
    }
    POSITION FindIndex(INT_PTR index) const {
        if (index < 0 || index >= m_count)
            return nullptr;
        Node* n = m_head;
        while (index-- > 0)
            n = n->next;
        return P(n);
    }

private:
    // Shared by both inserts. Null for prev or next means the new node becomes the head or the
    // tail, so the first node of an empty list becomes both.
    void Link(Node* n, Node* prev, Node* next) {
        n->prev = prev;
        n->next = next;
        (prev ? prev->next : m_head) = n;
        (next ? next->prev : m_tail) = n;
        ++m_count;
    }

    Node* m_head = nullptr;
    Node* m_tail = nullptr;
    INT_PTR m_count = 0;
};

class CPtrList : public CList<void*, void*> {
public:
    explicit CPtrList(INT_PTR blockSize = 10) : CList(blockSize) {}
};
class CObList : public CList<CObject*, CObject*> {
public:
    explicit CObList(INT_PTR blockSize = 10) : CList(blockSize) {}
};
class CStringList : public CList<CString, const CString&> {
public:
    explicit CStringList(INT_PTR blockSize = 10) : CList(blockSize) {}
};

// Hash values of keys.
template <class ARG_KEY> inline UINT HashKey(ARG_KEY key) {
    DWORD_PTR v;
    if constexpr (std::is_pointer_v<ARG_KEY>)
        v = reinterpret_cast<DWORD_PTR>(key);
    else
        v = static_cast<DWORD_PTR>(key);
    // Folds the value shifted by 4 into itself, so that aligned pointers, whose low bits are zero,
    // still spread over the buckets. For 0x1230 this is 0x123 ^ 0x1230 = 0x1313.
    return static_cast<UINT>(v >> 4) ^ static_cast<UINT>(v);
}
// Hashes the characters, where the general template would hash the address and miss equal text in
// another buffer. Each step is h * 33 + byte with unsigned wraparound: "ab" gives 97 * 33 + 98 =
// 3299. Null hashes to 0, like an empty string.
template <> inline UINT HashKey<LPCSTR>(LPCSTR key) {
    UINT h = 0;
    for (; key && *key; ++key)
        h = (h << 5) + h + static_cast<unsigned char>(*key);
    return h;
}
template <> inline UINT HashKey<const CString&>(const CString& key) {
    return HashKey<LPCSTR>(key.GetString());
}
// A hash map with chained buckets. The table never grows by itself, so a large map should get its
// size from InitHashTable before the first insert. Nodes stay at their address until removed,
// which keeps positions and references from operator[] valid.
template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE> class CMap : public CObject {
    struct Assoc {
        Assoc* next;
        // The full hash, kept so that most mismatches skip the key comparison and GetNextAssoc can
        // recover a node's bucket.
        UINT hash;
        KEY key;
        VALUE value;
    };

public:
    explicit CMap(INT_PTR blockSize = 10) {}
    CMap(const CMap&) = delete;
    CMap& operator=(const CMap&) = delete;
    ~CMap() override { RemoveAll(); }

    INT_PTR GetCount() const { return m_count; }
    INT_PTR GetSize() const { return m_count; }
    BOOL IsEmpty() const { return m_count == 0; }
    UINT GetHashTableSize() const { return static_cast<UINT>(m_buckets.size()); }
    // Ignored once the map has elements, because changing the bucket count would leave them in the
    // wrong chains.
    void InitHashTable(UINT size, BOOL = TRUE) {
        if (m_count == 0 && size > 0)
            m_buckets.assign(size, nullptr);
    }

    BOOL Lookup(ARG_KEY key, VALUE& value) const {
        const Assoc* a = Find(key);
        if (!a)
            return FALSE;
        value = a->value;
        return TRUE;
    }
    BOOL LookupKey(ARG_KEY key, KEY& found) const {
        const Assoc* a = Find(key);
        if (!a)
            return FALSE;
        found = a->key;
        return TRUE;
    }
    // Inserts a value-initialized entry when the key is missing, so a plain read can grow the map.
    // Use Lookup to test for a key.
    VALUE& operator[](ARG_KEY key) {
        if (Assoc* a = Find(key))
            return a->value;
        if (m_buckets.empty())
            m_buckets.assign(17, nullptr);
        const UINT h = HashKey<ARG_KEY>(key);
        Assoc*& head = m_buckets[h % m_buckets.size()];
        // The initializer reads the old head before the assignment replaces it, so the new node is
        // linked in front of the chain.
        head = new Assoc{head, h, KEY(key), VALUE()};
        ++m_count;
        return head->value;
    }
    void SetAt(ARG_KEY key, ARG_VALUE value) { (*this)[key] = value; }
    BOOL RemoveKey(ARG_KEY key) {
        if (m_buckets.empty())
            return FALSE;
        const UINT h = HashKey<ARG_KEY>(key);
        // Walks the address of each link rather than the node, so removing the first node of a
        // chain needs no special case.
        for (Assoc** link = &m_buckets[h % m_buckets.size()]; *link; link = &(*link)->next) {
            if ((*link)->hash == h && (*link)->key == key) {
                Assoc* gone = *link;
                *link = gone->next;
                delete gone;
                --m_count;
                return TRUE;
            }
        }
        return FALSE;
    }
    void RemoveAll() {
        for (Assoc*& head : m_buckets) {
            while (head) {
                Assoc* next = head->next;
                delete head;
                head = next;
            }
        }
        m_count = 0;
    }
    POSITION GetStartPosition() const { return m_count ? BEFORE_START_POSITION : nullptr; }
    // pos must not be null. The next position is found before returning, so the caller may remove
    // the returned key without breaking the walk. The order follows the buckets, not the order of
    // insertion.
    void GetNextAssoc(POSITION& pos, KEY& key, VALUE& value) const {
        const Assoc* a = pos == BEFORE_START_POSITION ? FirstFrom(0) : reinterpret_cast<const Assoc*>(pos);
        key = a->key;
        value = a->value;
        // At the end of a chain the search resumes in the following bucket. With 17 buckets and
        // hash 3299, the node is in bucket 1 and the scan starts at 2.
        const Assoc* next = a->next ? a->next : FirstFrom(a->hash % m_buckets.size() + 1);
        pos = reinterpret_cast<POSITION>(const_cast<Assoc*>(next));
    }

private:
    Assoc* Find(ARG_KEY key) const {
        if (m_buckets.empty())
            return nullptr;
        const UINT h = HashKey<ARG_KEY>(key);
        for (Assoc* a = m_buckets[h % m_buckets.size()]; a; a = a->next) {
            if (a->hash == h && a->key == key)
                return a;
        }
        return nullptr;
    }
    const Assoc* FirstFrom(size_t bucket) const {
        for (; bucket < m_buckets.size(); ++bucket) {
            if (m_buckets[bucket])
                return m_buckets[bucket];
        }
        return nullptr;
    }

    std::vector<Assoc*> m_buckets;
    INT_PTR m_count = 0;
};

class CMapStringToPtr : public CMap<CString, LPCSTR, void*, void*> {};
class CMapStringToOb : public CMap<CString, LPCSTR, CObject*, CObject*> {};
class CMapStringToString : public CMap<CString, LPCSTR, CString, LPCSTR> {};
class CMapPtrToPtr : public CMap<void*, void*, void*, void*> {};
class CMapPtrToWord : public CMap<void*, void*, WORD, WORD> {};
class CMapWordToPtr : public CMap<WORD, WORD, void*, void*> {};
class CMapWordToOb : public CMap<WORD, WORD, CObject*, CObject*> {};
