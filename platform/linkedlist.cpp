/*
 * Obtains and frees the memory of list nodes, ending the program when none can be had.
 */
#include "platform/linkedlist.h"

#include <cstdlib>

constinit ListNodeAllocator listNodeAllocator = [](std::size_t bytes)
{ return std::malloc(bytes); };

void listAllocationFailed(int exitCode)
{
    // Skips exit handlers and static destructors.
    std::_Exit(exitCode);
}

void* allocateListNode(std::size_t bytes, int exitCode)
{
    void* memory = listNodeAllocator(bytes);
    if (!memory)
        listAllocationFailed(exitCode);
    return memory;
}

void freeListNode(void* node)
{
    std::free(node);
}
