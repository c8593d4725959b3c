/*
 * Checks the doubly linked list template and its cursor, current, on which most operations act.
 * Tracked elements log their id when destroyed, which shows that a node is cleaned up once and in
 * what order. The helpers fill a list and read it back along next and along prev, so a broken link
 * in either direction shows as a difference. Other element types test the optional node
 * constructor, and the death tests the exit codes used when no node can be made.
 */
#include "platform/linkedlist.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// An element whose clean-up is recorded, to show each node is cleaned once and in which order.
std::vector<int> cleanedUp;

struct Tracked
{
    int id = -1;
    // An element that never got an id stays at -1 and is not logged, so the log holds just the
    // nodes a test has numbered.
    ~Tracked()
    {
        if (id >= 0)
            cleanedUp.push_back(id);
    }
};

// Relies on Append moving the cursor to the new node, and so leaves the cursor on the tail.
void appendIds(LinkedList<Tracked>& list, int count)
{
    for (int i = 0; i < count; ++i)
    {
        list.Append();
        list.current->element.id = i;
    }
}

std::vector<int> idsForward(const LinkedList<Tracked>& list)
{
    std::vector<int> ids;
    for (auto* node = list.head; node; node = node->next)
        ids.push_back(node->element.id);
    return ids;
}

// Walks from the tail but inserts at the front, so the result equals idsForward when the prev
// links mirror the next links.
std::vector<int> idsBackward(const LinkedList<Tracked>& list)
{
    std::vector<int> ids;
    for (auto* node = list.tail; node; node = node->prev)
        ids.insert(ids.begin(), node->element.id);
    return ids;
}

// Records with a node constructor, as running triggers and zappers have.
int constructedBeforeLinking = 0;

// The list calls Construct on a new node when the element type has one. The counter goes up only
// if the node has no neighbours yet.
struct Flasher
{
    int direction = 0;
    static ListNode<Flasher>* Construct(ListNode<Flasher>* node)
    {
        if (!node->next && !node->prev)
            ++constructedBeforeLinking;
        node->element.direction = 1;
        return node;
    }
};

// Returns no node although memory was available, which the list has to treat like a failed
// allocation.
struct Refuser
{
    static ListNode<Refuser>* Construct(ListNode<Refuser>*) { return nullptr; }
};

void* noMemory(std::size_t)
{
    return nullptr;
}

} // namespace

TEST(LinkedList, AppendLinksTheTailAndMovesTheCursor)
{
    LinkedList<Tracked> list;
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.current, nullptr);
    list.Append();
    EXPECT_EQ(list.head, list.current);
    EXPECT_EQ(list.tail, list.current);
    EXPECT_EQ(list.current->next, nullptr);
    EXPECT_EQ(list.current->prev, nullptr);
    EXPECT_EQ(list.current->element.id, -1); // a fresh element is value-initialised
    list.current->element.id = 0;
    for (int i = 1; i < 5; ++i)
    {
        list.Append();
        list.current->element.id = i;
        EXPECT_EQ(list.current, list.tail);
    }
    EXPECT_EQ(idsForward(list), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(idsBackward(list), idsForward(list));
    EXPECT_EQ(list.Count(), 5);
    // The cursor was on the tail before Count, which leaves it on the head. Code that counts in
    // the middle of a walk loses its place.
    EXPECT_EQ(list.current, list.head);
}

TEST(LinkedList, RemoveResultsByPosition)
{
    // After a removal the cursor goes to the following node, or to the previous one if the tail
    // was removed. RemoveCurrent returns true only when a node followed, so false does not mean
    // that the list is empty.
    const struct
    {
        int size;
        int position;
        bool removeResult;
        int cursorAfter; // id under the cursor afterwards, -1 for an empty list
        std::vector<int> left;
    } cases[] = {
        {1, 0, false, -1, {}},
        {3, 0, true, 1, {1, 2}},
        {3, 1, true, 2, {0, 2}},
        {3, 2, false, 1, {0, 1}},
    };
    for (const auto& c : cases)
        for (bool discard : {false, true})
        {
            LinkedList<Tracked> list;
            appendIds(list, c.size);
            list.SeekTo(c.position);
            // Cleared after the list is built, so the log holds the removal alone.
            cleanedUp.clear();
            const bool result = discard ? list.DiscardCurrent() : list.RemoveCurrent();
            // DiscardCurrent moves the cursor in the same way, but returns true whenever it
            // removed a node.
            EXPECT_EQ(result, discard ? true : c.removeResult)
                << "size " << c.size << " position " << c.position << " discard " << discard;
            EXPECT_EQ(cleanedUp, std::vector<int>{c.position});
            EXPECT_EQ(idsForward(list), c.left);
            EXPECT_EQ(idsBackward(list), c.left);
            if (c.cursorAfter < 0)
            {
                EXPECT_EQ(list.current, nullptr);
                EXPECT_EQ(list.head, nullptr);
                EXPECT_EQ(list.tail, nullptr);
            }
            else
            {
                ASSERT_NE(list.current, nullptr);
                EXPECT_EQ(list.current->element.id, c.cursorAfter);
            }
        }
    LinkedList<Tracked> empty;
    EXPECT_FALSE(empty.RemoveCurrent());
    EXPECT_FALSE(empty.DiscardCurrent());
}

TEST(LinkedList, RemovalWalkKeepsWhatItSkips)
{
    LinkedList<Tracked> list;
    appendIds(list, 6);
    list.current = list.head;
    // The pattern for removing during a walk. After a true result the cursor is already on the
    // next node, so advancing again would skip one. Here 1, 3 and 5 go; removing 5, the tail,
    // returns false and ends the loop.
    for (;;)
    {
        if (list.current->element.id % 2 == 1)
        {
            if (!list.RemoveCurrent())
                break;
            continue;
        }
        // Taken when the last node is one to keep: no removal reports the end, so the walk has to
        // notice it itself.
        if (!list.current->next)
        {
            list.current = list.head;
            break;
        }
        list.current = list.current->next;
    }
    EXPECT_EQ(idsForward(list), (std::vector<int>{0, 2, 4}));
    EXPECT_EQ(idsBackward(list), idsForward(list));
}

TEST(LinkedList, SeekTo)
{
    LinkedList<Tracked> list;
    EXPECT_FALSE(list.SeekTo(0));
    EXPECT_EQ(list.current, nullptr);
    appendIds(list, 3);
    const struct
    {
        int n;
        bool found;
        int cursor;
    } cases[] = {{0, true, 0},  {2, true, 2},  {1, true, 1},
                 {3, false, 0}, {7, false, 0}, {-1, false, 0}};
    for (const auto& c : cases)
    {
        // Starting from the tail shows that a failed seek, past the end or negative, moves the
        // cursor to the head instead of leaving it alone.
        list.current = list.tail;
        EXPECT_EQ(list.SeekTo(c.n), c.found) << c.n;
        EXPECT_EQ(list.current->element.id, c.cursor) << c.n;
    }
}

TEST(LinkedList, InsertBeforeCurrent)
{
    LinkedList<Tracked> list;
    // With no cursor in an empty list, the new node becomes head, tail and cursor.
    list.InsertBeforeCurrent();
    list.current->element.id = 10;
    EXPECT_EQ(list.head, list.current);
    EXPECT_EQ(list.tail, list.current);
    EXPECT_EQ(list.current->next, nullptr);
    EXPECT_EQ(list.current->prev, nullptr);

    list.InsertBeforeCurrent(); // cursor on the head: the new node becomes the head
    list.current->element.id = 5;
    EXPECT_EQ(list.head, list.current);
    EXPECT_EQ(list.head->prev, nullptr);

    // The cursor goes to 10, the node that the new one is to precede.
    list.SeekTo(1); // between 5 and 10
    list.InsertBeforeCurrent();
    list.current->element.id = 7;
    EXPECT_EQ(idsForward(list), (std::vector<int>{5, 7, 10}));
    EXPECT_EQ(idsBackward(list), idsForward(list));
    EXPECT_EQ(list.tail->element.id, 10);
}

TEST(LinkedList, ClearAndDestroyCleanEachNodeOnce)
{
    {
        LinkedList<Tracked> list;
        appendIds(list, 5);
        list.SeekTo(2);
        cleanedUp.clear();
        // Follows the cursor rule of a removal: on to the next node while there is one, then back
        // through the previous ones.
        EXPECT_TRUE(list.Clear());
        // From the cursor on: the nodes after it first, then those before it.
        EXPECT_EQ(cleanedUp, (std::vector<int>{2, 3, 4, 1, 0}));
        EXPECT_EQ(list.head, nullptr);
        EXPECT_EQ(list.tail, nullptr);
        appendIds(list, 2); // reusable after a clear
        EXPECT_EQ(list.Count(), 2);
        // Put on the tail on purpose: clearing from here would log 1 before 0, so the order 0, 1
        // below shows that the destructor does not start at the cursor.
        list.current = list.tail;
        cleanedUp.clear();
    }
    // The destructor starts from the head whatever the cursor.
    EXPECT_EQ(cleanedUp, (std::vector<int>{0, 1}));

    // emptyList empties also a list whose cursor a walk left on no node.
    LinkedList<Tracked> walked;
    appendIds(walked, 3);
    walked.current = nullptr;
    cleanedUp.clear();
    // With the cursor on no node, emptying has to begin from the head.
    emptyList(walked);
    EXPECT_EQ(cleanedUp, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(walked.head, nullptr);
}

TEST(LinkedList, ElementListsAreFreedWithTheirNode)
{
    struct Entry
    {
        int index = 0;
        LinkedList<Tracked> parts;
    };
    cleanedUp.clear();
    {
        LinkedList<Entry> catalogue;
        for (int i = 0; i < 2; ++i)
        {
            catalogue.Append();
            EXPECT_EQ(catalogue.current->element.parts.current, nullptr); // set empty first
            appendIds(catalogue.current->element.parts, 3);
        }
    }
    // Two entries with three parts each: destroying an element destroys the list inside it.
    EXPECT_EQ(cleanedUp.size(), 6u);
}

TEST(LinkedList, NodeConstructorRunsBeforeLinking)
{
    constructedBeforeLinking = 0;
    LinkedList<Flasher> zappers;
    zappers.Append();
    zappers.Append();
    zappers.InsertBeforeCurrent();
    // Two appends and one insertion. The second and third nodes had neighbours waiting, yet were
    // still unlinked when constructed.
    EXPECT_EQ(constructedBeforeLinking, 3);
    for (auto* node = zappers.head; node; node = node->next)
        EXPECT_EQ(node->element.direction, 1);
}

TEST(LinkedListDeathTest, OutOfMemoryEndsTheProgram)
{
    // The statement runs in a child process, so the replaced allocator does not reach other tests.
    // The pattern "^$" demands that nothing is written to standard error.
    EXPECT_EXIT(
        {
            listNodeAllocator = noMemory;
            LinkedList<Tracked> list;
            list.Append();
        },
        ::testing::ExitedWithCode(kListAppendFailedExit), "^$");
    EXPECT_EXIT(
        {
            listNodeAllocator = noMemory;
            LinkedList<Tracked> list;
            list.InsertBeforeCurrent();
        },
        ::testing::ExitedWithCode(kListInsertFailedExit), "^$");
    // A list whose owner ends with a code of its own.
    EXPECT_EXIT(
        {
            listNodeAllocator = noMemory;
            LinkedList<Tracked> list;
            list.Append(4);
        },
        ::testing::ExitedWithCode(4), "^$");
    // The allocator is left alone here; the refused construction by itself ends the program with
    // the same code as an append without memory.
    EXPECT_EXIT(
        {
            LinkedList<Refuser> list;
            list.Append();
        },
        ::testing::ExitedWithCode(kListAppendFailedExit), "^$");
}
