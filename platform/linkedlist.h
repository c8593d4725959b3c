// The program's own doubly-linked list with a cursor. Nearly every collection of the game is
// one; modules walk it themselves through the public head, tail and current pointers and fill
// a new element through the cursor after an append.
#pragma once
#include <concepts>
#include <cstddef>
#include <new>
#include <utility>

// Node and element are one allocation, so the cursor reaches the element without a further
// indirection.
template <typename T> struct ListNode
{
    ListNode* next = nullptr;
    ListNode* prev = nullptr;
    T element{};
};

// Element records that need more than value-initialisation (running triggers, zappers) declare
// `static ListNode<T>* Construct(ListNode<T>* node)`: it receives the fresh node before it is
// linked and returns it; a null result ends the program like a failed allocation.
template <typename T>
concept HasNodeConstructor = requires(ListNode<T>* node)
{
    {
        T::Construct(node)
        } -> std::same_as<ListNode<T>*>;
};

// Node memory comes from here. Tests replace it to make allocation fail; the default is malloc.
using ListNodeAllocator = void* (*)(std::size_t bytes);
extern ListNodeAllocator listNodeAllocator;

constexpr int kListAppendFailedExit = 5;
constexpr int kListInsertFailedExit = 3;

// Ends the program at once with `exitCode` and no message: a list that cannot grow leaves the
// game with nothing sensible to do.
[[noreturn]] void listAllocationFailed(int exitCode);

// Memory for one node, or the program ends with `exitCode`.
void* allocateListNode(std::size_t bytes, int exitCode);
void freeListNode(void* node);

template <typename T> class LinkedList
{
public:
    using Node = ListNode<T>;

    // Public on purpose: the modules walk and edit lists through them.
    Node* current = nullptr;
    Node* head = nullptr;
    Node* tail = nullptr;

    constexpr LinkedList() = default;
    LinkedList(const LinkedList&) = delete;
    LinkedList& operator=(const LinkedList&) = delete;
    LinkedList(LinkedList&& other) noexcept { takeNodesOf(other); }
    LinkedList& operator=(LinkedList&& other) noexcept
    {
        if (this != &other)
        {
            Destroy();
            takeNodesOf(other);
        }
        return *this;
    }
    ~LinkedList() { Destroy(); }

    // A new node at the tail, made current; without memory the program ends with `exitCode`.
    bool Append(int exitCode = kListAppendFailedExit)
    {
        Node* node = createNode(exitCode);
        if (current)
        {
            node->prev = tail;
            tail->next = node;
        }
        else
        {
            head = node;
        }
        tail = node;
        current = node;
        return true;
    }

    // A new node before the cursor (or the only node of an empty list), made current.
    bool InsertBeforeCurrent()
    {
        Node* node = createNode(kListInsertFailedExit);
        if (current)
        {
            node->next = current;
            node->prev = current->prev;
            if (node->prev)
                node->prev->next = node;
            current->prev = node;
        }
        current = node;
        if (!node->next)
            tail = node;
        if (!node->prev)
            head = node;
        return true;
    }

    // True only when the cursor moved on to a following node still to be visited: the form
    // for removing while walking.
    bool RemoveCurrent()
    {
        if (!current)
            return false;
        const bool movedToNext = current->next != nullptr;
        unlinkCurrent();
        return movedToNext;
    }

    // True whenever a node was removed.
    bool DiscardCurrent()
    {
        if (!current)
            return false;
        unlinkCurrent();
        return true;
    }

    // Removes from the cursor on: the nodes after it first, then those before it.
    bool Clear()
    {
        while (current)
            unlinkCurrent();
        return true;
    }

    // Leaves the cursor on the head.
    int Count()
    {
        int count = 0;
        for (const Node* node = head; node; node = node->next)
            ++count;
        current = head;
        return count;
    }

    // The cursor on node `n` (0 at the head); false, with the cursor on the head, when there is
    // no such node.
    bool SeekTo(int n)
    {
        current = head;
        if (!head || n < 0)
            return false;
        Node* node = head;
        for (int i = 0; i < n && node; ++i)
            node = node->next;
        if (!node)
            return false;
        current = node;
        return true;
    }

    void Destroy()
    {
        if (!current)
            return;
        current = head;
        Clear();
    }

private:
    static_assert(alignof(Node) <= alignof(std::max_align_t), "nodes come from malloc");

    Node* createNode(int exitCode)
    {
        Node* node = new (allocateListNode(sizeof(Node), exitCode)) Node();
        if constexpr (HasNodeConstructor<T>)
        {
            if (T::Construct(node) != node)
            {
                node->~Node();
                freeListNode(node);
                listAllocationFailed(exitCode);
            }
        }
        return node;
    }

    void unlinkCurrent()
    {
        Node* node = current;
        if (node->prev && node->next)
        {
            node->prev->next = node->next;
            node->next->prev = node->prev;
            current = node->next;
        }
        else if (node->next)
        {
            head = node->next;
            head->prev = nullptr;
            current = head;
        }
        else if (node->prev)
        {
            tail = node->prev;
            tail->next = nullptr;
            current = tail;
        }
        else
        {
            current = head = tail = nullptr;
        }
        // The element's destructor is its clean-up (its own lists and stacks).
        node->~Node();
        freeListNode(node);
    }

    void takeNodesOf(LinkedList& other)
    {
        current = std::exchange(other.current, nullptr);
        head = std::exchange(other.head, nullptr);
        tail = std::exchange(other.tail, nullptr);
    }
};

// Removes every node, wherever the cursor stands (Destroy does nothing while it stands on none).
template <typename T> void emptyList(LinkedList<T>& list)
{
    list.current = list.head;
    list.Clear();
}
