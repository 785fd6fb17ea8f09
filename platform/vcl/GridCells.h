// The cell store of the string grid: the texts of its cells by row and
// column, kept densely. A row's texts lie back to back in one run of bytes,
// each after its length, and the runs of all rows fill large shared blocks,
// so a row costs its texts and a few bytes, not one allocation per cell.
// Rewriting the row written last (a fill writing a row cell by cell) works in
// place; any other rewrite moves the row to the end and leaves its old bytes
// unused until the store compacts itself, which it does once the unused
// bytes outgrow the used ones. Rows written in order live in a dense table;
// a row far beyond the last one lives apart until the dense table reaches
// it, so a single far cell costs one row, not all those before it.
//
// Memory is the cost of a large grid: every page the store touches the
// first time costs a fault, more than the rest of writing its row. So the
// dense table grows in chunks that never move (no copy, no second set of
// pages when it grows), nothing is zeroed before it is written, and once a
// store has outgrown its first pieces the new ones come in whole huge pages
// where the system offers them; a small grid keeps small pages and pays for
// what it touches only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

#include "SysUtils.h"

class TGridCellStore {
 public:
  // The text of a cell; empty for a cell never written. Rows and columns
  // are not negative.
  String Cell(int col, int row) const;
  // Whether the row was written (or lies within the dense table).
  bool HasRow(int row) const;
  // Writes one cell; false when nothing changed: an empty text for a cell
  // beyond the row's last written one, or in a row never written, stores
  // nothing.
  bool SetCell(int col, int row, std::string_view value);
  // Replaces the whole row by `texts` (cell 0 first).
  void SetRow(int row, const std::vector<String>& texts);
  // Empties every row from `from` on.
  void ClearFrom(int from);
  void Clear() { ClearFrom(0); }
  // Rows of the dense table.
  int DenseRows() const { return static_cast<int>(FRows.Size()); }
  // Bytes the rows' texts take, and bytes the store holds for them.
  std::size_t LiveBytes() const { return FLive; }
  std::size_t HeldBytes() const;

 private:
  // Where a row's run lies; {nullptr, 0} for a row without texts. Plain
  // data, so that a chunk of the table needs no initialising beyond the
  // entries it hands out.
  struct TRowRef {
    const char* Data;
    std::uint32_t Size;
  };
  struct TFreeMemory {
    void operator()(void* memory) const noexcept;
  };
  using TMemory = std::unique_ptr<char[], TFreeMemory>;
  // Uninitialised memory of `bytes`, in huge pages when `huge`.
  static TMemory Allocate(std::size_t bytes, bool huge);

  // The dense table: row references in chunks of a fixed size.
  class TRowTable {
   public:
    std::size_t Size() const { return FSize; }
    TRowRef& operator[](std::size_t row) { return Slot(row); }
    const TRowRef& operator[](std::size_t row) const {
      return const_cast<TRowTable&>(*this).Slot(row);
    }
    // New rows start without texts; rows cut off are forgotten, and the
    // chunks no row uses any more are given back.
    void Resize(std::size_t size);
    // Bytes of the entries handed out in the chunks held.
    std::size_t HeldBytes() const { return FHandedOut * sizeof(TRowRef); }

   private:
    TRowRef& Slot(std::size_t row);
    std::vector<TMemory> FChunks;
    std::size_t FSize = 0;
    std::size_t FHandedOut = 0;  // entries of the chunks ever given a value
  };
  const TRowRef* FindRow(int row) const;
  TRowRef& RowForWriting(int row);
  // Stores `encoded` as the bytes of `ref`, in place when `ref` is the last
  // run written.
  void Place(TRowRef& ref, std::string_view encoded);
  // Gives `ref` a run of `bytes` (none for 0) for the caller to fill, in
  // place when `ref` is the last run written; where the run begins.
  char* Make(TRowRef& ref, std::size_t bytes);
  void Release(TRowRef& ref);
  char* Reserve(std::size_t bytes);
  void CompactWhenWasteful();

  TRowTable FRows;
  std::map<int, TRowRef> FFarRows;
  std::vector<TMemory> FBlocks;
  char* FTail = nullptr;       // where the next run goes in the last block
  std::size_t FTailLeft = 0;   // bytes left after FTail in that block
  std::size_t FHeld = 0;       // bytes of all blocks
  std::size_t FLive = 0;       // bytes of the rows' current runs
  String FScratch;             // the encoding of a row being written
};
