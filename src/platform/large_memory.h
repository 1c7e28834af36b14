#pragma once
// Memory for a large buffer that is filled at once: from 4 MiB on it is asked for in huge pages, so that
// filling it does not take a page fault per 4 KiB. Freed with std::free.

#include <cstddef>

void* allocateLarge(std::size_t bytes);  // throws std::bad_alloc

struct FreeDeleter {
    void operator()(void* p) const;
};
