// The string grid's cell store: rows encoded as runs of length-prefixed
// texts in shared blocks, the dense table and the far rows, compaction,
// and the memory they live in.
#include "GridCells.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "HugePages.h"

namespace {

// Bytes of one of a store's first blocks; a row longer than that gets a
// block of its own.
constexpr std::size_t BlockBytes = std::size_t{1} << 20;
// The blocks a store holds before its new ones take huge pages.
constexpr std::size_t SmallBlocks = 2;
// Rows the dense table grows by at once to reach a row beyond its end.
constexpr std::size_t DenseReach = 65536;
// Entries of one chunk of the dense table: a huge page of them.
constexpr std::size_t ChunkShift = 17;
constexpr std::size_t ChunkRows = std::size_t{1} << ChunkShift;

// The bytes of a text's length: seven bits a byte, the last without its
// high bit.
std::size_t LengthBytes(std::size_t length) {
  std::size_t bytes = 1;
  for (; length >= 0x80; length >>= 7) ++bytes;
  return bytes;
}

// Writes the length at `to`; the position after it.
char* WriteLength(char* to, std::size_t length) {
  while (length >= 0x80) {
    *to++ = static_cast<char>(static_cast<unsigned char>(length & 0x7F) | 0x80);
    length >>= 7;
  }
  *to++ = static_cast<char>(length);
  return to;
}

void AppendLength(String& out, std::size_t length) {
  char bytes[16];
  out.append(bytes, static_cast<std::size_t>(WriteLength(bytes, length) - bytes));
}

// Reads the text at `at` of a run ending at `end`, and moves `at` past it.
// A run is only ever written by this store, so its lengths fit.
std::string_view NextText(const char*& at, const char* end) {
  std::size_t length = 0;
  int shift = 0;
  while (at < end) {
    const auto byte = static_cast<unsigned char>(*at++);
    length |= static_cast<std::size_t>(byte & 0x7F) << shift;
    if (!(byte & 0x80)) break;
    shift += 7;
  }
  length = std::min(length, static_cast<std::size_t>(end - at));
  std::string_view text(at, length);
  at += length;
  return text;
}

}  // namespace

// ---------------------------------------------------------------------------
// Memory

void TGridCellStore::TFreeMemory::operator()(void* memory) const noexcept { std::free(memory); }

TGridCellStore::TMemory TGridCellStore::Allocate(std::size_t bytes, bool huge) {
  void* memory = nullptr;
  if (huge) {
    memory = AllocateHugePages(bytes);
  } else {
    memory = std::malloc(bytes);
  }
  if (!memory) throw std::bad_alloc();
  return TMemory(static_cast<char*>(memory));
}

TGridCellStore::TRowRef& TGridCellStore::TRowTable::Slot(std::size_t row) {
  return reinterpret_cast<TRowRef*>(FChunks[row >> ChunkShift].get())[row & (ChunkRows - 1)];
}

void TGridCellStore::TRowTable::Resize(std::size_t size) {
  const std::size_t chunks = (size + ChunkRows - 1) >> ChunkShift;
  // The first chunk keeps small pages: a small grid touches a few of them.
  while (FChunks.size() < chunks) FChunks.push_back(Allocate(ChunkRows * sizeof(TRowRef), !FChunks.empty()));
  if (FChunks.size() > chunks) {
    FChunks.resize(chunks);
    FHandedOut = std::min(FHandedOut, chunks * ChunkRows);
  }
  for (std::size_t row = FSize; row < size; ++row) Slot(row) = TRowRef{nullptr, 0};
  FSize = size;
  FHandedOut = std::max(FHandedOut, size);
}

// ---------------------------------------------------------------------------
// Rows

const TGridCellStore::TRowRef* TGridCellStore::FindRow(int row) const {
  const auto r = static_cast<std::size_t>(row);
  if (r < FRows.Size()) return &FRows[r];
  auto far = FFarRows.find(row);
  return far == FFarRows.end() ? nullptr : &far->second;
}

bool TGridCellStore::HasRow(int row) const { return FindRow(row) != nullptr; }

TGridCellStore::TRowRef& TGridCellStore::RowForWriting(int row) {
  const auto r = static_cast<std::size_t>(row);
  if (r < FRows.Size()) return FRows[r];
  if (r >= FRows.Size() + DenseReach) return FFarRows[row];
  const std::size_t from = FRows.Size();
  FRows.Resize(r + 1);
  // Far rows the dense table now covers move into it.
  for (auto it = FFarRows.lower_bound(static_cast<int>(from));
       it != FFarRows.end() && static_cast<std::size_t>(it->first) <= r;)
  {
    FRows[static_cast<std::size_t>(it->first)] = it->second;
    it = FFarRows.erase(it);
  }
  return FRows[r];
}

String TGridCellStore::Cell(int col, int row) const {
  const TRowRef* ref = FindRow(row);
  if (!ref || !ref->Data) return String();
  const char* at = ref->Data;
  const char* end = at + ref->Size;
  for (int c = 0; at < end; ++c) {
    const std::string_view text = NextText(at, end);
    if (c == col) return String(text);
  }
  return String();
}

bool TGridCellStore::SetCell(int col, int row, std::string_view value) {
  if (value.empty() && !FindRow(row)) return false;
  TRowRef& ref = RowForWriting(row);
  std::vector<std::string_view> cells;
  for (const char *at = ref.Data, *end = at + ref.Size; at && at < end;) cells.push_back(NextText(at, end));
  const auto c = static_cast<std::size_t>(col);
  if (c >= cells.size()) {
    if (value.empty()) return false;
    cells.resize(c + 1);
  }
  cells[c] = value;
  FScratch.clear();
  for (std::string_view text : cells) {
    AppendLength(FScratch, text.size());
    FScratch.append(text);
  }
  Place(ref, FScratch);
  CompactWhenWasteful();
  return true;
}

// The texts are the caller's own, never the store's bytes, so the row is
// encoded straight into its place.
void TGridCellStore::SetRow(int row, const std::vector<String>& texts) {
  TRowRef& ref = RowForWriting(row);
  std::size_t bytes = 0;
  for (const String& text : texts) bytes += LengthBytes(text.size()) + text.size();
  char* to = Make(ref, bytes);
  for (const String& text : texts) {
    to = WriteLength(to, text.size());
    std::memcpy(to, text.data(), text.size());
    to += text.size();
  }
  CompactWhenWasteful();
}

void TGridCellStore::ClearFrom(int from) {
  from = std::max(from, 0);
  const auto f = static_cast<std::size_t>(from);
  for (std::size_t r = f; r < FRows.Size(); ++r) Release(FRows[r]);
  if (f < FRows.Size()) FRows.Resize(f);
  for (auto it = FFarRows.lower_bound(from); it != FFarRows.end();) {
    Release(it->second);
    it = FFarRows.erase(it);
  }
  if (FLive == 0) {
    // Nothing left to keep: the blocks go.
    FBlocks.clear();
    FTail = nullptr;
    FTailLeft = 0;
    FHeld = 0;
    return;
  }
  CompactWhenWasteful();
}

std::size_t TGridCellStore::HeldBytes() const {
  return FHeld + FRows.HeldBytes() + FFarRows.size() * (sizeof(TRowRef) + 48);
}

void TGridCellStore::Place(TRowRef& ref, std::string_view encoded) {
  if (char* to = Make(ref, encoded.size())) std::memcpy(to, encoded.data(), encoded.size());
}

char* TGridCellStore::Make(TRowRef& ref, std::size_t bytes) {
  const bool last = ref.Data && !FBlocks.empty() && ref.Data >= FBlocks.back().get() && ref.Data + ref.Size == FTail;
  if (last) {
    // The run written last: its bytes are taken back and written again.
    FTail -= ref.Size;
    FTailLeft += ref.Size;
    FLive -= ref.Size;
    ref = TRowRef{nullptr, 0};
  } else {
    Release(ref);
  }
  if (bytes == 0) return nullptr;
  char* to = Reserve(bytes);
  ref = TRowRef{to, static_cast<std::uint32_t>(bytes)};
  FLive += bytes;
  return to;
}

void TGridCellStore::Release(TRowRef& ref) {
  FLive -= ref.Size;
  ref = TRowRef{nullptr, 0};
}

char* TGridCellStore::Reserve(std::size_t bytes) {
  if (bytes > FTailLeft) {
    const bool huge = FBlocks.size() >= SmallBlocks;
    std::size_t size = std::max(huge ? HugePageBytes : BlockBytes, bytes);
    if (huge) size = RoundToHugePages(size);
    FBlocks.push_back(Allocate(size, huge));
    FTail = FBlocks.back().get();
    FTailLeft = size;
    FHeld += size;
  }
  char* at = FTail;
  FTail += bytes;
  FTailLeft -= bytes;
  return at;
}

// Copies the live runs into fresh blocks once the bytes no row uses any more
// outgrow those in use, so rewriting rows never makes the store grow
// without bound.
void TGridCellStore::CompactWhenWasteful() {
  const std::size_t unused = FHeld - FTailLeft - FLive;
  if (unused < BlockBytes || unused < FLive) return;
  std::vector<TMemory> old = std::move(FBlocks);
  FBlocks.clear();
  FTail = nullptr;
  FTailLeft = 0;
  FHeld = 0;
  auto move = [this](TRowRef& ref) {
    if (!ref.Data) return;
    char* to = Reserve(ref.Size);
    std::memcpy(to, ref.Data, ref.Size);
    ref.Data = to;
  };
  for (std::size_t r = 0; r < FRows.Size(); ++r) move(FRows[r]);
  for (auto& [row, ref] : FFarRows) move(ref);
}
