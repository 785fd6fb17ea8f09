// TRecordCacheStream: the record cache's bytes in blocks of whole rows,
// small ones first, then 2 MiB blocks in huge pages.
#include "CTDataSetCache.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "HugePages.h"

namespace {

// About this many bytes per small block, and this many small blocks before
// the large ones begin.
constexpr std::int64_t SmallTarget = 65536;
constexpr std::size_t SmallBlocks = 32;

// Whole rows of RowSize bytes in about Target bytes, at least one row.
std::int64_t WholeRows(std::int64_t Target, int RowSize) {
  // Rounding down to whole rows keeps every row inside one block, so Row can hand out a single
  // pointer. For example, a target of 65536 with 100-byte rows gives 655 rows (65500 bytes), while
  // a 100000-byte row still gets one row.
  return std::max<std::int64_t>(Target / RowSize, 1) * RowSize;
}

}  // namespace

TRecordCacheStream::~TRecordCacheStream() { Release(0); }

void TRecordCacheStream::Reset(int RowSize) {
  Clear();
  // The floor of 1 keeps the divisions in WholeRows and Locate from dividing by zero.
  FRowSize = std::max(RowSize, 1);
  FSmallBytes = WholeRows(SmallTarget, FRowSize);
  FLargeBytes = WholeRows(static_cast<std::int64_t>(HugePageBytes), FRowSize);
}

void TRecordCacheStream::Clear() {
  Release(0);
  // Release(0) empties the vector, and this also gives back its capacity.
  FBlocks.shrink_to_fit();
  FSize = 0;
  FPosition = 0;
}

void TRecordCacheStream::Locate(std::int64_t P, std::size_t& Block, std::int64_t& Offset) const {
  // Positions below the small blocks divide by the small size, and positions past them divide by
  // the large size. With 65500-byte small blocks, P = 100000 is block 1 at offset 34500, and P =
  // 32 × 65500 + 5 is block 32 at offset 5.
  const std::int64_t small = static_cast<std::int64_t>(SmallBlocks) * FSmallBytes;
  if (P < small) {
    Block = static_cast<std::size_t>(P / FSmallBytes);
    Offset = P % FSmallBytes;
  } else {
    Block = SmallBlocks + static_cast<std::size_t>((P - small) / FLargeBytes);
    Offset = (P - small) % FLargeBytes;
  }
}

std::int64_t TRecordCacheStream::BlockBytes(std::size_t Block) const {
  return Block < SmallBlocks ? FSmallBytes : FLargeBytes;
}

std::int64_t TRecordCacheStream::Covered() const {
  const std::size_t n = FBlocks.size();
  if (n <= SmallBlocks) return static_cast<std::int64_t>(n) * FSmallBytes;
  return static_cast<std::int64_t>(SmallBlocks) * FSmallBytes + static_cast<std::int64_t>(n - SmallBlocks) * FLargeBytes;
}

void TRecordCacheStream::Cover(std::int64_t Bytes) {
  // Only appends blocks and never clears them: GrowZeroed zeroes the new bytes, and Write or the
  // caller of RowToWrite overwrites them.
  while (Covered() < Bytes) {
    if (FBlocks.size() < SmallBlocks) {
      FBlocks.push_back({new char[static_cast<std::size_t>(FSmallBytes)], 0});
      FAllocated += FSmallBytes;
    } else {
      // The rounded size can exceed FLargeBytes. Only FLargeBytes of it are addressed, but
      // FAllocated counts the whole rounded size.
      const std::size_t huge = RoundToHugePages(static_cast<std::size_t>(FLargeBytes));
      FBlocks.push_back({AllocateHugePages(huge), huge});
      FAllocated += static_cast<std::int64_t>(huge);
    }
  }
}

void TRecordCacheStream::Release(std::size_t Keep) {
  while (FBlocks.size() > Keep) {
    const TBlock block = FBlocks.back();
    FBlocks.pop_back();
    // A non-zero HugeBytes marks a block from AllocateHugePages, freed with std::free; zero marks
    // one from new[].
    if (block.HugeBytes) {
      std::free(block.Data);
      FAllocated -= static_cast<std::int64_t>(block.HugeBytes);
    } else {
      delete[] block.Data;
      FAllocated -= FSmallBytes;
    }
  }
}

void TRecordCacheStream::GrowZeroed(std::int64_t NewSize) {
  Cover(NewSize);
  // Starts at the old size so bytes already held stay as they are. Each memset is cut at the
  // block's end.
  for (std::int64_t at = FSize; at < NewSize;) {
    std::size_t block = 0;
    std::int64_t offset = 0;
    Locate(at, block, offset);
    const std::int64_t n = std::min(NewSize - at, BlockBytes(block) - offset);
    std::memset(FBlocks[block].Data + offset, 0, static_cast<std::size_t>(n));
    at += n;
  }
  FSize = NewSize;
}

void TRecordCacheStream::Transfer(char* Outside, std::int64_t Count, bool Reading) {
  for (std::int64_t done = 0; done < Count;) {
    std::size_t block = 0;
    std::int64_t offset = 0;
    Locate(FPosition, block, offset);
    // Copies at most to the end of the current block per step. The caller must have covered
    // FPosition + Count: Read clamps to FSize and Write calls Cover.
    const std::int64_t n = std::min(Count - done, BlockBytes(block) - offset);
    char* inside = FBlocks[block].Data + offset;
    if (Reading)
      std::memcpy(Outside + done, inside, static_cast<std::size_t>(n));
    else
      std::memcpy(inside, Outside + done, static_cast<std::size_t>(n));
    done += n;
    FPosition += n;
  }
}

std::int64_t TRecordCacheStream::Read(void* Buffer, std::int64_t Count) {
  if (Count <= 0 || FPosition >= FSize) return 0;
  // Clamped to the bytes left: with size 10, position 7 and Count 5, three bytes are read.
  const std::int64_t total = std::min(Count, FSize - FPosition);
  Transfer(static_cast<char*>(Buffer), total, true);
  return total;
}

std::int64_t TRecordCacheStream::Write(const void* Buffer, std::int64_t Count) {
  if (Count <= 0) return 0;
  // Only a gap a seek left beyond the end needs clearing: the written bytes
  // cover the rest.
  if (FPosition > FSize) GrowZeroed(FPosition);
  const std::int64_t end = FPosition + Count;
  Cover(end);
  Transfer(const_cast<char*>(static_cast<const char*>(Buffer)), Count, false);
  FSize = std::max(FSize, end);
  return Count;
}

std::int64_t TRecordCacheStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
  // Any origin other than beginning or current counts from the end.
  const std::int64_t base = Origin == soBeginning ? 0 : (Origin == soCurrent ? FPosition : FSize);
  const std::int64_t target = base + Offset;
  // A negative target leaves the position as it was. A target past the end is kept, and Write
  // zero-fills the gap.
  if (target >= 0) FPosition = target;
  return FPosition;
}

void TRecordCacheStream::SetSize(std::int64_t NewSize) {
  NewSize = std::max<std::int64_t>(NewSize, 0);
  if (NewSize > FSize) {
    GrowZeroed(NewSize);
  } else {
    FSize = NewSize;
    // Blocks wholly past the end go back.
    std::size_t keep = 0;
    if (NewSize > 0) {
      std::int64_t offset = 0;
      // The block of the last byte kept, plus one, is how many blocks stay. Size 100000 with
      // 65500-byte blocks keeps 2.
      Locate(NewSize - 1, keep, offset);
      ++keep;
    }
    Release(keep);
  }
  FPosition = std::min(FPosition, FSize);
}

char* TRecordCacheStream::Row(std::int64_t N) {
  // Null unless every byte of row N is within the size.
  if (N < 0 || (N + 1) * FRowSize > FSize) return nullptr;
  std::size_t block = 0;
  std::int64_t offset = 0;
  Locate(N * FRowSize, block, offset);
  return FBlocks[block].Data + offset;
}

char* TRecordCacheStream::RowToWrite(std::int64_t N) {
  // With 100-byte rows and size 300, row 3 is allowed and grows the size to 400; row 4 returns
  // null. The new row's bytes are not cleared here.
  if (N < 0 || N * FRowSize > FSize) return nullptr;
  const std::int64_t end = (N + 1) * FRowSize;
  if (end > FSize) {
    Cover(end);
    FSize = end;
  }
  return Row(N);
}
