// The record cache's stream: the same bytes as a memory stream under the
// operations the dataset runs on its cache (rows written in place, rows
// moved through a work stream for an insert and a delete, the size cut and
// grown), across the boundaries of its blocks.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "CTDataSetCache.h"

namespace {

// Bytes of a whole stream, read through its position.
std::string Contents(TStream& stream) {
  std::string bytes(static_cast<std::size_t>(stream.Size()), '\0');
  stream.SetPosition(0);
  if (!bytes.empty()) stream.ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  return bytes;
}

std::string RowText(int row, int size) {
  std::string text(static_cast<std::size_t>(size), '\0');
  for (int i = 0; i < size; ++i) text[static_cast<std::size_t>(i)] = static_cast<char>('a' + (row * 7 + i) % 26);
  return text;
}

// Rows of 20000 bytes: three to a small block, so that the small blocks end
// after 96 rows and the large ones, of 104 rows, after 200 and 304.
constexpr int kRow = 20000;
constexpr int kRows = 330;

TEST(RecordCacheStream, RowsInPlaceReadBackAsAStreamAcrossBlocks) {
  TRecordCacheStream cache;
  cache.Reset(kRow);
  std::string expected;
  for (int row = 0; row < kRows; ++row) {
    char* at = cache.RowToWrite(row);
    ASSERT_NE(at, nullptr) << row;
    const std::string text = RowText(row, kRow);
    std::memcpy(at, text.data(), kRow);
    expected += text;
  }
  EXPECT_EQ(cache.Size(), static_cast<std::int64_t>(kRows) * kRow);
  EXPECT_EQ(Contents(cache), expected);
  for (int row : {0, 2, 3, 95, 96, 199, 200, 303, 304, kRows - 1})
    EXPECT_EQ(std::string(cache.Row(row), kRow), RowText(row, kRow)) << row;
  EXPECT_EQ(cache.Row(kRows), nullptr);
  EXPECT_EQ(cache.RowToWrite(kRows + 1), nullptr);  // would leave a gap
  // Reads from the middle of a row over the blocks of both sizes.
  for (std::int64_t from : {std::int64_t{10} * kRow + 123, std::int64_t{90} * kRow + 7, std::int64_t{190} * kRow}) {
    std::string span(static_cast<std::size_t>(kRow * 20), '\0');
    cache.SetPosition(from);
    cache.ReadBuffer(span.data(), static_cast<std::int64_t>(span.size()));
    EXPECT_EQ(span, expected.substr(static_cast<std::size_t>(from), span.size())) << from;
  }
  EXPECT_GE(cache.AllocatedBytes(), cache.Size());
  EXPECT_LT(cache.AllocatedBytes(), cache.Size() + 2 * 1024 * 1024);
}

TEST(RecordCacheStream, SameBytesAsAMemoryStreamUnderInsertsDeletesAndSizes) {
  TRecordCacheStream cache;
  cache.Reset(kRow);
  TMemoryStream model;
  int rows = 0;
  auto append = [&](int tag) {
    const std::string text = RowText(tag, kRow);
    std::memcpy(cache.RowToWrite(rows), text.data(), kRow);
    model.SetPosition(static_cast<std::int64_t>(rows) * kRow);
    model.WriteBuffer(text.data(), kRow);
    ++rows;
  };
  // The dataset's insert before row P: the rows from P on go through a
  // work stream and come back one row further on.
  auto insert = [&](TStream& stream, int position, int tag) {
    TMemoryStream work;
    stream.SetPosition(static_cast<std::int64_t>(position) * kRow);
    work.CopyFrom(stream, static_cast<std::int64_t>(rows - position) * kRow);
    stream.SetPosition(static_cast<std::int64_t>(position) * kRow);
    stream.WriteBuffer(RowText(tag, kRow).data(), kRow);
    work.SetPosition(0);
    stream.CopyFrom(work, work.Size());
  };
  // The delete of row P: the rows after it move one place back, the size
  // loses a row.
  auto remove = [&](TStream& stream, int position) {
    const std::int64_t after = static_cast<std::int64_t>(rows - position - 1) * kRow;
    if (after > 0) {
      TMemoryStream work;
      stream.SetPosition(static_cast<std::int64_t>(position + 1) * kRow);
      work.CopyFrom(stream, after);
      work.SetPosition(0);
      stream.SetPosition(static_cast<std::int64_t>(position) * kRow);
      stream.CopyFrom(work, after);
    }
    stream.SetSize(static_cast<std::int64_t>(rows - 1) * kRow);
  };
  for (int row = 0; row < kRows - 30; ++row) append(row);
  std::mt19937 random(7);
  for (int step = 0; step < 60; ++step) {
    // Near the ends of the blocks, where rows cross from one to the next.
    const int near[] = {0, 95, 96, 199, 200, 290, rows - 1};
    const int position = step % 2 ? near[step / 2 % 7] : static_cast<int>(random() % static_cast<unsigned>(rows));
    if (step % 3 == 2) {
      remove(cache, position);
      remove(model, position);
      --rows;
    } else {
      insert(cache, position, 1000 + step);
      insert(model, position, 1000 + step);
      ++rows;
    }
    ASSERT_EQ(Contents(cache), Contents(model)) << "after step " << step;
    ASSERT_EQ(std::string(cache.Row(rows - 1), kRow), Contents(model).substr(static_cast<std::size_t>(rows - 1) * kRow))
        << "after step " << step;
  }
  append(5000);
  EXPECT_EQ(Contents(cache), Contents(model));
}

TEST(RecordCacheStream, BytesCutOffOrSkippedReadAsZeros) {
  TRecordCacheStream cache;
  cache.Reset(kRow);
  for (int row = 0; row < kRows; ++row) std::memset(cache.RowToWrite(row), 0x55, kRow);
  const std::int64_t full = cache.AllocatedBytes();
  cache.SetSize(3 * kRow + 10);
  EXPECT_EQ(cache.Position(), 0);
  EXPECT_EQ(cache.Row(3), nullptr);
  EXPECT_LT(cache.AllocatedBytes(), full);  // the blocks past the end went back
  cache.SetSize(250 * kRow);
  const std::string grown = Contents(cache);
  EXPECT_EQ(grown.substr(0, 3 * kRow + 10), std::string(3 * kRow + 10, '\x55'));
  EXPECT_EQ(grown.substr(3 * kRow + 10), std::string(247 * kRow - 10, '\0'));
  cache.SetSize(kRow);
  cache.SetPosition(300 * kRow);
  cache.WriteBuffer("z", 1);
  const std::string written = Contents(cache);
  ASSERT_EQ(written.size(), static_cast<std::size_t>(300 * kRow + 1));
  EXPECT_EQ(written.substr(kRow, 299 * kRow), std::string(299 * kRow, '\0'));
  EXPECT_EQ(written.back(), 'z');
  cache.SetPosition(-1);  // before the start: refused
  EXPECT_EQ(cache.Position(), 300 * kRow + 1);
  char byte = 0;
  EXPECT_EQ(cache.Read(&byte, 1), 0);
  cache.Clear();
  EXPECT_EQ(cache.Size(), 0);
  EXPECT_EQ(cache.AllocatedBytes(), 0);
}

}  // namespace
