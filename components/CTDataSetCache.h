// TRecordCacheStream: the stream that holds the record cache of TCTDataSet,
// rows of one size back to back, row N starting at N × the row size. It
// keeps its bytes in blocks of whole rows rather than one block, so that a
// cache growing row by row to millions of rows never moves or reallocates
// the rows it holds, and a row is read or written in place through Row.
//
// The first blocks are small (about 64 KiB), so that a dataset of a few
// rows takes little memory. Past about 2 MiB the blocks are 2 MiB pages of
// their own, mapped from the system and marked for huge pages: a cache of
// many megabytes then costs a few page faults instead of one per 4 KiB,
// which is most of the price of filling it.
//
// As a stream it behaves as TMemoryStream: writing past the end grows it, a
// gap left by a seek beyond the end and a size grown by SetSize read as
// zeros, and a shorter size moves a position beyond the new end to the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Classes.h"

class TRecordCacheStream : public TStream {
 public:
  TRecordCacheStream() = default;
  TRecordCacheStream(const TRecordCacheStream&) = delete;
  TRecordCacheStream& operator=(const TRecordCacheStream&) = delete;
  ~TRecordCacheStream() override;

  // Empties the stream and sets the size of its rows (at least 1).
  void Reset(int RowSize);
  // Empties the stream and gives its blocks back.
  void Clear();

  std::int64_t Read(void* Buffer, std::int64_t Count) override;
  std::int64_t Write(const void* Buffer, std::int64_t Count) override;
  std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
  std::int64_t Size() override { return FSize; }
  void SetSize(std::int64_t NewSize) override;

  // Row N when the stream holds all of it, else null.
  char* Row(std::int64_t N);
  // Row N to be written in full by the caller: N may be the row just past
  // the end, which the stream then grows to hold. Null for a row further
  // on, which would leave a gap.
  char* RowToWrite(std::int64_t N);
  // Bytes of the blocks the stream has taken from the system.
  std::int64_t AllocatedBytes() const { return FAllocated; }

 private:
  struct TBlock {
    char* Data;
    std::size_t HugeBytes;  // bytes in huge pages; 0 for a small block from new[]
  };
  // The block holding stream position P, and P's place in it.
  void Locate(std::int64_t P, std::size_t& Block, std::int64_t& Offset) const;
  std::int64_t BlockBytes(std::size_t Block) const;
  // Bytes the blocks cover.
  std::int64_t Covered() const;
  // Makes the blocks cover `Bytes` bytes; the new bytes are not cleared.
  void Cover(std::int64_t Bytes);
  // Gives back the blocks from `Keep` on.
  void Release(std::size_t Keep);
  // Grows the size to `NewSize`, clearing the bytes from the old size on.
  void GrowZeroed(std::int64_t NewSize);
  // Copies between the stream's bytes from the position on and `Outside`,
  // block by block, moving the position.
  void Transfer(char* Outside, std::int64_t Count, bool Reading);

  int FRowSize = 1;
  std::int64_t FSmallBytes = 65536;
  std::int64_t FLargeBytes = 2 * 1024 * 1024;
  std::vector<TBlock> FBlocks;
  std::int64_t FAllocated = 0;
  std::int64_t FSize = 0;
  std::int64_t FPosition = 0;
};
