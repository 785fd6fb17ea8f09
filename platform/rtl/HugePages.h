// Memory for stores that grow to many megabytes, such as a grid's cells or
// a dataset's record cache. Fresh memory costs a page fault per page at its
// first touch; memory aligned on a huge page and advised for huge pages pays
// one per 2 MiB where the system grants them, and works the same where it
// does not.
#pragma once

#include <cstddef>

// The size of a huge page.
constexpr std::size_t HugePageBytes = std::size_t{2} << 20;

// `bytes` rounded up to whole huge pages.
constexpr std::size_t RoundToHugePages(std::size_t bytes) {
  return (bytes + HugePageBytes - 1) / HugePageBytes * HugePageBytes;
}

// Uninitialised memory of RoundToHugePages(bytes) bytes, aligned on a huge
// page and advised for huge pages; freed with std::free. Raises
// std::bad_alloc when there is none.
char* AllocateHugePages(std::size_t bytes);
