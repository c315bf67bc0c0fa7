/*
 * Exercises CToolList through adding, indexed access, removal and detaching. The tests build short
 * lists and tell the nodes apart by their first number or their pointer. Buffers are allocated on
 * the heap and handed over with the node, so the list must free them unless the node is detached
 * first.
 */
#include "core/tool_list.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {
void* Buffer(int value) {
    int* p = static_cast<int*>(std::malloc(sizeof(int)));
    *p = value;
    return p;
}
} // namespace

TEST(ToolList, AddGetAndBounds) {
    CToolList list;
    ToolListNode* added = nullptr;
    ASSERT_EQ(list.AddNode("first", 1, 2, 3, 4, 5, Buffer(10), nullptr, &added), 0);
    ASSERT_EQ(list.AddNode(nullptr, 6, 0, 0, 0, 0, Buffer(11), Buffer(12)), 0);
    ASSERT_EQ(list.AddNode("third", 7, 0, 0, 0, 0, nullptr, nullptr), 0);
    EXPECT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list.GetNode(0), added);
    EXPECT_STREQ(added->m_sstr, "first");
    EXPECT_EQ(added->m_nValue[4], 5);
    // A null text is accepted and stays null; it does not become an empty string.
    EXPECT_EQ(list.GetNode(1)->m_sstr, nullptr);
    EXPECT_EQ(list.GetTail()->m_nValue[0], 7);
    // Valid indexes run from 0 to count - 1, so 3 is the first one past the end.
    EXPECT_EQ(list.GetNode(3), nullptr);
    EXPECT_EQ(list.GetNode(-1), nullptr);
}

// Removing single nodes frees their text and buffers (the leak checker of the test build sees it).
TEST(ToolList, RemoveFreesNodeAndBuffers) {
    CToolList list;
    ASSERT_EQ(list.AddNode("only", 0, 0, 0, 0, 0, Buffer(1), Buffer(2)), 0);
    EXPECT_EQ(list.RemoveAt(0), 0);
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetTail(), nullptr);
    // Removing from an empty list still answers 0.
    EXPECT_EQ(list.RemoveAt(0), 0);

    ToolListNode* a = nullptr;
    ToolListNode* b = nullptr;
    list.AddNode("a", 1, 0, 0, 0, 0, Buffer(1), nullptr, &a);
    list.AddNode("b", 2, 0, 0, 0, 0, Buffer(2), nullptr, &b);
    list.AddNode("c", 3, 0, 0, 0, 0, Buffer(3), nullptr);
    // Never linked into the list: RemoveNode answers 0 for it as well, and only the unchanged
    // count shows that nothing was removed.
    ToolListNode stranger;
    EXPECT_EQ(list.RemoveNode(&stranger), 0);
    EXPECT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list.RemoveNode(nullptr), -1);
    EXPECT_EQ(list.RemoveNode(b), 0);
    ASSERT_EQ(list.GetCount(), 2);
    // With b gone, the node holding 3 moves up from index 2 to index 1.
    EXPECT_EQ(list.GetNode(1)->m_nValue[0], 3);

    // Detaching unlinks the node without freeing it, so the test owns it and must call FreeNode.
    ToolListNode* kept = list.DetachAt(0);
    ASSERT_EQ(kept, a);
    EXPECT_EQ(*static_cast<int*>(kept->m_pbuf), 1);
    CToolList::FreeNode(kept);
    EXPECT_EQ(list.GetNode(0)->m_nValue[0], 3);
    EXPECT_EQ(list.RemoveAll(), 0);
    EXPECT_EQ(list.GetCount(), 0);
}
