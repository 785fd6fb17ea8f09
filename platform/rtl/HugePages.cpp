// Memory in whole huge pages.
#include "HugePages.h"

#include <sys/mman.h>

#include <cstdlib>
#include <new>

char* AllocateHugePages(std::size_t bytes) {
  bytes = RoundToHugePages(bytes);
  void* memory = std::aligned_alloc(HugePageBytes, bytes);
  if (memory == nullptr) throw std::bad_alloc();
  // Only advice: without huge pages the memory works all the same.
  ::madvise(memory, bytes, MADV_HUGEPAGE);
  return static_cast<char*>(memory);
}
