// String lists and memory streams. The lists announce changes through
// SetUpdateState/Changing/Changed so that a descendant showing its lines
// (a list box) can defer its work to the end of an update.
#include "Classes.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "FileUtils.h"

namespace {

// The whole content of a file; raises EFOpenError, with the runtime's
// input/output message, when it cannot be opened or read.
String ReadWholeFile(std::string_view fileName) {
  // Builds the exception instead of throwing it, so each failure below can throw it with the errno
  // it saw; the message adds the runtime's input/output text for that errno.
  auto fail = [&](int err) {
    return EFOpenError("Cannot open file \"" + String(fileName) + "\". " + InOutErrorFromErrno(err).Message());
  };
  String path = LocalPath(fileName);
  // An empty path, or one holding a zero byte that fopen would cut short, is refused as a missing
  // file.
  if (path.empty() || path.find('\0') != String::npos) throw fail(ENOENT);
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) throw fail(errno);
  String content;
  char buffer[65536];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) content.append(buffer, n);
  // errno is read before fclose, which may change it.
  bool failed = std::ferror(file) != 0;
  int err = errno;
  std::fclose(file);
  if (failed) throw fail(err);
  return content;
}

void WriteWholeFile(std::string_view fileName, const void* data, std::size_t size) {
  try {
    // An EInOutError from opening, writing or closing becomes EFCreateError naming the file.
    TTextFileWriter writer(fileName);
    writer.Write(std::string_view(static_cast<const char*>(data), size));
    writer.Close();
  } catch (const EInOutError& e) {
    throw EFCreateError("Cannot create file \"" + String(fileName) + "\". " + e.Message());
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// TStrings

void TStrings::IndexError(int index) {
  throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
}

// Add is Insert at the end, so a descendant only needs to implement Insert.
int TStrings::Add(const String& s) {
  int index = Count();
  Insert(index, s);
  return index;
}

int TStrings::AddObject(const String& s, TObject* object) {
  int index = Add(s);
  // A sorted list that ignored a duplicate gives the index of the line it kept.
  if (index >= 0) PutObject(index, object);
  return index;
}

void TStrings::InsertObject(int index, const String& s, TObject* object) {
  Insert(index, s);
  PutObject(index, object);
}

// The object of the old line is kept: Delete and InsertObject run inside one update, so the
// replacement is announced as a single change.
void TStrings::Put(int index, const String& s) {
  TObject* object = GetObject(index);
  BeginUpdate();
  Delete(index);
  InsertObject(index, s, object);
  EndUpdate();
}

// A list that stores no objects checks the index and answers nullptr; PutObject likewise checks
// the index and drops the object.
TObject* TStrings::GetObject(int index) const {
  if (index < 0 || index >= Count()) IndexError(index);
  return nullptr;
}

void TStrings::PutObject(int index, TObject*) {
  if (index < 0 || index >= Count()) IndexError(index);
}

// Compares through SameLine, which ignores case unless a descendant overrides it.
int TStrings::IndexOf(const String& s) const {
  for (int i = 0; i < Count(); ++i)
    if (SameLine(Get(i), s)) return i;
  return -1;
}

// On an exception EndUpdate still runs, so the update count is not left raised, which would
// silence every later change.
void TStrings::AddStrings(const TStrings& strings) {
  BeginUpdate();
  try {
    for (int i = 0; i < strings.Count(); ++i) AddObject(strings.Get(i), strings.GetObject(i));
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TStrings::Assign(const TStrings& source) {
  // Without this guard Clear would empty the source before it is copied.
  if (&source == this) return;
  BeginUpdate();
  try {
    Clear();
    AddStrings(source);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// An empty list gives an empty string; one line "a" gives "a\r\n".
String TStrings::Text() const {
  String text;
  for (int i = 0; i < Count(); ++i) {
    text += Get(i);
    text += "\r\n";
  }
  return text;
}

void TStrings::SetText(std::string_view text) {
  BeginUpdate();
  try {
    Clear();
    std::size_t start = 0;
    while (start < text.size()) {
      // Example: "a\r\nb\n" adds "a" at the CR, skips the LF after it, adds "b" and stops at the
      // end, so no empty last line. "a\r\r" gives "a" and "", since each lone CR ends a line.
      std::size_t end = text.find_first_of("\r\n", start);
      if (end == std::string_view::npos) {
        Add(String(text.substr(start)));
        break;
      }
      Add(String(text.substr(start, end - start)));
      start = end + 1;
      if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// Splits at the first '=': for "a=b=c" the name is "a" and ValueFromIndex gives "b=c".
String TStrings::Names(int index) const {
  String line = Get(index);
  auto eq = line.find('=');
  return eq == String::npos ? String() : line.substr(0, eq);
}

String TStrings::ValueFromIndex(int index) const {
  String line = Get(index);
  auto eq = line.find('=');
  return eq == String::npos ? String() : line.substr(eq + 1);
}

// Lines without '=' are skipped; names compare through SameLine.
int TStrings::IndexOfName(const String& name) const {
  for (int i = 0; i < Count(); ++i) {
    String line = Get(i);
    auto eq = line.find('=');
    if (eq != String::npos && SameLine(line.substr(0, eq), name)) return i;
  }
  return -1;
}

// A missing name and an empty value both give an empty string.
String TStrings::Values(const String& name) const {
  int index = IndexOfName(name);
  return index < 0 ? String() : ValueFromIndex(index);
}

void TStrings::BeginUpdate() {
  // Only the step from 0 to 1 reports the start of an update; nested calls just count.
  if (FUpdateCount++ == 0) SetUpdateState(true);
}

void TStrings::EndUpdate() {
  assert(FUpdateCount > 0 && "EndUpdate without BeginUpdate");
  // The count test also keeps release builds, where the assert is gone, from going below zero.
  if (FUpdateCount > 0 && --FUpdateCount == 0) SetUpdateState(false);
}

void TStrings::LoadFromFile(std::string_view fileName) { SetText(ReadWholeFile(fileName)); }

void TStrings::SaveToFile(std::string_view fileName) const {
  String text = Text();
  WriteWholeFile(fileName, text.data(), text.size());
}

// ---------------------------------------------------------------------------
// TStringList

TStringList::TStringList(const TStringList& other)
    : TStrings(), FItems(other.FItems), FSorted(other.FSorted), FCaseSensitive(other.FCaseSensitive),
      FDuplicates(other.FDuplicates) {}

// Goes through Assign, so only lines and objects are copied; this list keeps its own Sorted,
// CaseSensitive and Duplicates, and a sorted list files the copied lines in its own order.
TStringList& TStringList::operator=(const TStringList& other) {
  if (this != &other) Assign(other);
  return *this;
}

void TStringList::CheckIndex(int index) const {
  if (index < 0 || index >= Count()) IndexError(index);
}

int TStringList::CompareLines(const String& a, const String& b) const {
  // In byte order the result is reduced to -1, 0 or 1 like CompareText's.
  if (FCaseSensitive) return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
  return CompareText(a, b);
}

void TStringList::Changing() {
  // Inside an update each change stays silent; SetUpdateState announces the whole update instead.
  if (UpdateCount() == 0 && OnChanging) OnChanging(this);
}

void TStringList::Changed() {
  if (UpdateCount() == 0 && OnChange) OnChange(this);
}

void TStringList::SetUpdateState(bool updating) {
  // One announcement for the whole update, as if it were one change.
  if (updating) {
    if (OnChanging) OnChanging(this);
  } else if (OnChange) {
    OnChange(this);
  }
}

String TStringList::Get(int index) const {
  CheckIndex(index);
  return FItems[static_cast<std::size_t>(index)].Text;
}

TObject* TStringList::GetObject(int index) const {
  CheckIndex(index);
  return FItems[static_cast<std::size_t>(index)].Object;
}

void TStringList::Put(int index, const String& s) {
  // Changing a line in place could break the sorted order, so a sorted list refuses it.
  if (FSorted) throw EStringListError("Operation not allowed on sorted list");
  CheckIndex(index);
  Changing();
  FItems[static_cast<std::size_t>(index)].Text = s;
  Changed();
}

void TStringList::PutObject(int index, TObject* object) {
  CheckIndex(index);
  Changing();
  FItems[static_cast<std::size_t>(index)].Object = object;
  Changed();
}

void TStringList::InsertItem(int index, const String& s, TObject* object) {
  Changing();
  FItems.insert(FItems.begin() + index, Item{s, object});
  Changed();
}

// An unsorted list appends. A sorted one inserts at Find's index; with dupAccept that is before
// any equal lines already held.
int TStringList::AddObject(const String& s, TObject* object) {
  if (!FSorted) {
    InsertItem(Count(), s, object);
    return Count() - 1;
  }
  int index = 0;
  if (Find(s, index)) {
    if (FDuplicates == dupIgnore) return index;
    if (FDuplicates == dupError) throw EStringListError("String list does not allow duplicates");
  }
  InsertItem(index, s, object);
  return index;
}

void TStringList::Insert(int index, const String& s) {
  // Inserting at a chosen index could break the order of a sorted list. Count itself is a valid
  // index, meaning the end.
  if (FSorted) throw EStringListError("Operation not allowed on sorted list");
  if (index < 0 || index > Count()) IndexError(index);
  InsertItem(index, s, nullptr);
}

void TStringList::Delete(int index) {
  CheckIndex(index);
  Changing();
  FItems.erase(FItems.begin() + index);
  Changed();
}

void TStringList::Clear() {
  // Clearing an empty list announces nothing.
  if (FItems.empty()) return;
  Changing();
  FItems.clear();
  Changed();
}

int TStringList::IndexOf(const String& s) const {
  // An unsorted list is searched line by line; a sorted one by binary search.
  if (!FSorted) {
    for (std::size_t i = 0; i < FItems.size(); ++i)
      if (CompareLines(FItems[i].Text, s) == 0) return static_cast<int>(i);
    return -1;
  }
  int index = 0;
  return Find(s, index) ? index : -1;
}

void TStringList::Exchange(int index1, int index2) {
  if (FSorted) throw EStringListError("Operation not allowed on sorted list");
  CheckIndex(index1);
  CheckIndex(index2);
  Changing();
  std::swap(FItems[static_cast<std::size_t>(index1)], FItems[static_cast<std::size_t>(index2)]);
  Changed();
}

// Example: lines "a","b","b","c" and s "b": mid 1 equals, high 0; mid 0 is less, low 1; the loop
// ends with index 1, the first "b". For s "bb" it ends with index 3, before "c".
bool TStringList::Find(const String& s, int& index) const {
  int low = 0, high = Count() - 1;
  bool found = false;
  while (low <= high) {
    int mid = low + (high - low) / 2;
    int c = CompareLines(FItems[static_cast<std::size_t>(mid)].Text, s);
    if (c < 0) {
      low = mid + 1;
    } else {
      high = mid - 1;
      // Equal lines go on to the left, so the first of them is found; with
      // dupIgnore there is only one.
      if (c == 0) found = true;
    }
  }
  index = low;
  return found;
}

void TStringList::Sort() {
  Changing();
  // A stable sort keeps lines that compare equal in the order they had.
  std::stable_sort(FItems.begin(), FItems.end(),
                   [this](const Item& a, const Item& b) { return CompareLines(a.Text, b.Text) < 0; });
  Changed();
}

void TStringList::SetSorted(bool sorted) {
  if (sorted == FSorted) return;
  // Sorts while FSorted is still false; turning Sorted off leaves the lines as they are.
  if (sorted) Sort();
  FSorted = sorted;
}

void TStringList::SetCaseSensitive(bool caseSensitive) {
  if (caseSensitive == FCaseSensitive) return;
  // The flag is set before sorting so that Sort uses the new comparison.
  FCaseSensitive = caseSensitive;
  if (FSorted) Sort();
}

// ---------------------------------------------------------------------------
// TStream

void TStream::ReadBuffer(void* buffer, std::int64_t count) {
  // A count of zero or less asks nothing of Read and never fails.
  if (count > 0 && Read(buffer, count) != count) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, std::int64_t count) {
  if (count > 0 && Write(buffer, count) != count) throw EWriteError("Stream write error");
}

std::int64_t TStream::Size() {
  // Finds the size by seeking to the end, then restores the position.
  std::int64_t position = Seek(0, soCurrent);
  std::int64_t size = Seek(0, soEnd);
  Seek(position, soBeginning);
  return size;
}

std::int64_t TStream::CopyFrom(TStream& source, std::int64_t count) {
  // A count of 0 copies the whole source from its start. A source shorter than count raises
  // EReadError from ReadBuffer after the earlier chunks are written.
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  std::int64_t copied = 0;
  char buffer[65536];
  while (copied < count) {
    std::int64_t chunk = std::min<std::int64_t>(count - copied, sizeof buffer);
    source.ReadBuffer(buffer, chunk);
    WriteBuffer(buffer, chunk);
    copied += chunk;
  }
  return copied;
}

// ---------------------------------------------------------------------------
// TMemoryStream

TMemoryStream::TMemoryStream(const TMemoryStream& other) : TStream(other) {
  Assign(other.FMemory, other.FSize);
  FPosition = other.FPosition;
}

TMemoryStream& TMemoryStream::operator=(const TMemoryStream& other) {
  if (this != &other) {
    Assign(other.FMemory, other.FSize);
    FPosition = other.FPosition;
  }
  return *this;
}

TMemoryStream::~TMemoryStream() { std::free(FMemory); }

void TMemoryStream::Reserve(std::int64_t size) {
  // Growth is at least half the current capacity and at least 256 bytes: from 1000, a request for
  // 1001 gives 1500; from 0, a request for 10 gives 256.
  if (size <= FCapacity) return;
  const std::int64_t capacity = std::max<std::int64_t>({size, FCapacity + FCapacity / 2, 256});
  void* grown = std::realloc(FMemory, static_cast<std::size_t>(capacity));
  // FMemory is replaced only on success, so a failed realloc leaves the old block and size intact.
  if (!grown) throw std::bad_alloc();
  FMemory = static_cast<std::uint8_t*>(grown);
  FCapacity = capacity;
}

void TMemoryStream::Assign(const void* bytes, std::int64_t size) {
  Clear();
  // Clear has already freed the old block, so a size of zero or less leaves an empty stream.
  if (size <= 0) return;
  Reserve(size);
  std::memcpy(FMemory, bytes, static_cast<std::size_t>(size));
  FSize = size;
}

std::int64_t TMemoryStream::Read(void* buffer, std::int64_t count) {
  // A position at or beyond the end reads nothing and stays put.
  if (count <= 0 || FPosition >= FSize) return 0;
  std::int64_t n = std::min(count, FSize - FPosition);
  std::memcpy(buffer, FMemory + FPosition, static_cast<std::size_t>(n));
  FPosition += n;
  return n;
}

std::int64_t TMemoryStream::Write(const void* buffer, std::int64_t count) {
  if (count <= 0) return 0;
  // Example: size 10, position 20, writing 5 bytes reserves 25, zeroes bytes 10 to 19 and sets the
  // size to 25.
  const std::int64_t end = FPosition + count;
  if (end > FSize) {
    Reserve(end);
    // Only a gap a seek left beyond the end needs clearing: the written
    // bytes cover the rest.
    if (FPosition > FSize) std::memset(FMemory + FSize, 0, static_cast<std::size_t>(FPosition - FSize));
    FSize = end;
  }
  std::memcpy(FMemory + FPosition, buffer, static_cast<std::size_t>(count));
  FPosition = end;
  return count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  std::int64_t base = origin == soBeginning ? 0 : (origin == soCurrent ? FPosition : FSize);
  std::int64_t target = base + offset;
  // A target before the start leaves the position where it was; the current position is returned
  // either way.
  if (target >= 0) FPosition = target;
  return FPosition;
}

void TMemoryStream::SetSize(std::int64_t size) {
  // A negative size counts as zero. Unlike Reserve, growth here zeroes the new bytes; shrinking
  // keeps the capacity.
  if (size < 0) size = 0;
  if (size > FSize) {
    Reserve(size);
    std::memset(FMemory + FSize, 0, static_cast<std::size_t>(size - FSize));
  }
  FSize = size;
  if (FPosition > size) FPosition = size;
}

void TMemoryStream::Clear() {
  std::free(FMemory);
  FMemory = nullptr;
  FSize = 0;
  FCapacity = 0;
  FPosition = 0;
}

// Reads into a separate stream and swaps the blocks in only afterwards, so a failed read leaves
// this stream's bytes unchanged; the old block is freed with `loaded`.
void TMemoryStream::LoadFromStream(TStream& stream) {
  stream.SetPosition(0);
  const std::int64_t size = stream.Size();
  TMemoryStream loaded;
  loaded.SetSize(size);
  if (size > 0) stream.ReadBuffer(loaded.FMemory, size);
  std::swap(FMemory, loaded.FMemory);
  std::swap(FSize, loaded.FSize);
  std::swap(FCapacity, loaded.FCapacity);
  FPosition = 0;
}

void TMemoryStream::SaveToStream(TStream& stream) {
  if (FSize > 0) stream.WriteBuffer(FMemory, FSize);
}

void TMemoryStream::LoadFromFile(std::string_view fileName) {
  // The file is read whole before Assign touches the stream, so a read failure leaves the stream's
  // bytes unchanged.
  String content = ReadWholeFile(fileName);
  Assign(content.data(), static_cast<std::int64_t>(content.size()));
}

void TMemoryStream::SaveToFile(std::string_view fileName) {
  WriteWholeFile(fileName, FMemory, static_cast<std::size_t>(FSize));
}
