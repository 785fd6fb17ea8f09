// TRecordCacheStream: the record cache's bytes in blocks of whole rows.
#include "CTDataSetCache.h"

#include <algorithm>
#include <cstring>

namespace {
// About this many bytes per block: small enough for a dataset of a few
// rows, large enough that a cache of millions of rows has few blocks.
constexpr std::int64_t BlockTarget = 65536;
}  // namespace

void TRecordCacheStream::Reset(int RowSize) {
  Clear();
  FRowSize = std::max(RowSize, 1);
  FBlockBytes = std::max<std::int64_t>(BlockTarget / FRowSize, 1) * FRowSize;
}

void TRecordCacheStream::Clear() {
  FBlocks.clear();
  FBlocks.shrink_to_fit();
  FSize = 0;
  FPosition = 0;
}

void TRecordCacheStream::Cover(std::int64_t Bytes) {
  while (static_cast<std::int64_t>(FBlocks.size()) * FBlockBytes < Bytes)
    FBlocks.push_back(std::unique_ptr<char[]>(new char[static_cast<std::size_t>(FBlockBytes)]));
}

void TRecordCacheStream::GrowZeroed(std::int64_t NewSize) {
  Cover(NewSize);
  for (std::int64_t at = FSize; at < NewSize;) {
    const std::int64_t inBlock = at % FBlockBytes;
    const std::int64_t n = std::min(NewSize - at, FBlockBytes - inBlock);
    std::memset(FBlocks[static_cast<std::size_t>(at / FBlockBytes)].get() + inBlock, 0, static_cast<std::size_t>(n));
    at += n;
  }
  FSize = NewSize;
}

std::int64_t TRecordCacheStream::Read(void* Buffer, std::int64_t Count) {
  if (Count <= 0 || FPosition >= FSize) return 0;
  const std::int64_t total = std::min(Count, FSize - FPosition);
  auto* out = static_cast<char*>(Buffer);
  for (std::int64_t done = 0; done < total;) {
    const std::int64_t inBlock = FPosition % FBlockBytes;
    const std::int64_t n = std::min(total - done, FBlockBytes - inBlock);
    std::memcpy(out + done, FBlocks[static_cast<std::size_t>(FPosition / FBlockBytes)].get() + inBlock,
                static_cast<std::size_t>(n));
    done += n;
    FPosition += n;
  }
  return total;
}

std::int64_t TRecordCacheStream::Write(const void* Buffer, std::int64_t Count) {
  if (Count <= 0) return 0;
  // Only a gap a seek left beyond the end needs clearing: the written bytes
  // cover the rest.
  if (FPosition > FSize) GrowZeroed(FPosition);
  const std::int64_t end = FPosition + Count;
  Cover(end);
  const auto* in = static_cast<const char*>(Buffer);
  for (std::int64_t done = 0; done < Count;) {
    const std::int64_t inBlock = FPosition % FBlockBytes;
    const std::int64_t n = std::min(Count - done, FBlockBytes - inBlock);
    std::memcpy(FBlocks[static_cast<std::size_t>(FPosition / FBlockBytes)].get() + inBlock, in + done,
                static_cast<std::size_t>(n));
    done += n;
    FPosition += n;
  }
  FSize = std::max(FSize, end);
  return Count;
}

std::int64_t TRecordCacheStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
  const std::int64_t base = Origin == soBeginning ? 0 : (Origin == soCurrent ? FPosition : FSize);
  const std::int64_t target = base + Offset;
  if (target >= 0) FPosition = target;
  return FPosition;
}

void TRecordCacheStream::SetSize(std::int64_t NewSize) {
  NewSize = std::max<std::int64_t>(NewSize, 0);
  if (NewSize > FSize) {
    GrowZeroed(NewSize);
  } else {
    FSize = NewSize;
    // Blocks wholly past the end go back to the heap.
    FBlocks.resize(static_cast<std::size_t>((NewSize + FBlockBytes - 1) / FBlockBytes));
  }
  FPosition = std::min(FPosition, FSize);
}

char* TRecordCacheStream::Row(std::int64_t N) {
  if (N < 0 || (N + 1) * FRowSize > FSize) return nullptr;
  const std::int64_t at = N * FRowSize;
  return FBlocks[static_cast<std::size_t>(at / FBlockBytes)].get() + at % FBlockBytes;
}

char* TRecordCacheStream::RowToWrite(std::int64_t N) {
  if (N < 0 || N * FRowSize > FSize) return nullptr;
  const std::int64_t end = (N + 1) * FRowSize;
  if (end > FSize) {
    Cover(end);
    FSize = end;
  }
  return Row(N);
}
