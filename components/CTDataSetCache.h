// TRecordCacheStream: the stream that holds the record cache of TCTDataSet,
// rows of one size back to back, row N starting at N × the row size. It
// keeps its bytes in blocks of whole rows rather than one block, so that a
// cache growing row by row to millions of rows never moves or reallocates
// the rows it holds, and a row is read or written in place through Row.
//
// As a stream it behaves as TMemoryStream: writing past the end grows it, a
// gap left by a seek beyond the end and a size grown by SetSize read as
// zeros, and a shorter size moves a position beyond the new end to the end.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Classes.h"

class TRecordCacheStream : public TStream {
 public:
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
  // Bytes of the blocks the stream has taken from the heap.
  std::int64_t AllocatedBytes() const {
    return static_cast<std::int64_t>(FBlocks.size()) * FBlockBytes;
  }

 private:
  // Makes the blocks cover `Bytes` bytes; the new bytes are not cleared.
  void Cover(std::int64_t Bytes);
  // Grows the size to `NewSize`, clearing the bytes from the old size on.
  void GrowZeroed(std::int64_t NewSize);

  int FRowSize = 1;
  std::int64_t FBlockBytes = 65536;
  std::vector<std::unique_ptr<char[]>> FBlocks;
  std::int64_t FSize = 0;
  std::int64_t FPosition = 0;
};
