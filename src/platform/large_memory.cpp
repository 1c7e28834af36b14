/*
 * Allocates a buffer either from malloc or, when large, aligned to and sized in 2 MiB units.
 */
#include "platform/large_memory.h"

#include <sys/mman.h>

#include <cstdlib>
#include <new>

void* allocateLarge(std::size_t bytes)
{
    constexpr std::size_t kLarge = std::size_t(4) << 20;
    constexpr std::size_t kHugePage = std::size_t(2) << 20;
    void* p = nullptr;
    if (bytes >= kLarge) {
        // std::aligned_alloc is given a size that is a multiple of the alignment: 5 MiB becomes 6
        // MiB.
        const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
        p = std::aligned_alloc(kHugePage, rounded);
        if (p)
            madvise(p, rounded, MADV_HUGEPAGE);  // advice only: without huge pages it works as before
    } else {
        // malloc(0) may return null, which would be taken for a failure below.
        p = std::malloc(bytes ? bytes : 1);
    }
    if (!p)
        throw std::bad_alloc();
    return p;
}

void FreeDeleter::operator()(void* p) const
{
    std::free(p);
}
