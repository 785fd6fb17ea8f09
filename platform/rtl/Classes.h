// The platform's general classes: string lists (TStrings, TStringList) and
// streams (TStream, TMemoryStream), and, through Thread.h, TThread. String
// lists carry one TObject pointer per line that they never own; lines are
// platform strings (UTF-8 bytes). Files are opened through LocalPath.
#pragma once

#include <cstdint>
#include <vector>

#include "SysUtils.h"
#include "Thread.h"

class EStringListError : public Exception {
 public:
  using Exception::Exception;
};

class EStreamError : public Exception {
 public:
  using Exception::Exception;
};

class EFOpenError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

class EFCreateError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

// A stream or a form resource that cannot be read. Line() is the 1-based
// line of a resource text at fault, or 0 where no line applies.
class EReadError : public EStreamError {
 public:
  explicit EReadError(String message, int line = 0)
      : EStreamError(std::move(message)), FLine(line) {}
  int Line() const { return FLine; }

 private:
  int FLine;
};

class EWriteError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

// ---------------------------------------------------------------------------
// TStrings

// A list of lines, each with an object pointer. A descendant stores the lines
// (a string list, the items of a list box) and implements the protected
// operations; everything else is built on them here. An index outside the
// list raises EStringListError "List index out of bounds (i)".
class TStrings : public TObject {
 public:
  ~TStrings() override = default;

  virtual int Count() const = 0;
  String Strings(int index) const { return Get(index); }
  void SetStrings(int index, const String& s) { Put(index, s); }
  String operator[](int index) const { return Get(index); }
  TObject* Objects(int index) const { return GetObject(index); }
  void SetObjects(int index, TObject* object) { PutObject(index, object); }

  virtual int Add(const String& s);
  virtual int AddObject(const String& s, TObject* object);
  virtual void Insert(int index, const String& s) = 0;
  void InsertObject(int index, const String& s, TObject* object);
  virtual void Delete(int index) = 0;
  virtual void Clear() = 0;
  // The first line equal to s (without regard to case, unless the list says
  // otherwise), or -1.
  virtual int IndexOf(const String& s) const;
  void AddStrings(const TStrings& strings);
  // Makes this list a copy of `source`: its lines and their objects.
  virtual void Assign(const TStrings& source);

  // Every line followed by CR LF.
  virtual String Text() const;
  // Replaces the lines by those of `text`, split at CR LF, LF or CR; a last
  // line end adds no empty line.
  virtual void SetText(std::string_view text);

  // Lines of the form name=value: the name of a line (empty without "="),
  // the value of the first line of that name, and that line's index.
  String Names(int index) const;
  String ValueFromIndex(int index) const;
  String Values(const String& name) const;
  int IndexOfName(const String& name) const;

  // Changes between BeginUpdate and the matching EndUpdate are announced once.
  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const { return FUpdateCount; }

  // The file's lines as SetText splits them (EFOpenError when it cannot be
  // read); the lines written as Text gives them (EFCreateError when the file
  // cannot be written).
  virtual void LoadFromFile(std::string_view fileName);
  virtual void SaveToFile(std::string_view fileName) const;

 protected:
  virtual String Get(int index) const = 0;
  virtual void Put(int index, const String& s);
  virtual TObject* GetObject(int index) const;
  virtual void PutObject(int index, TObject* object);
  // Called with true when the first BeginUpdate begins and with false when
  // the last EndUpdate ends.
  virtual void SetUpdateState(bool updating) {}
  virtual bool SameLine(const String& a, const String& b) const { return SameText(a, b); }
  [[noreturn]] static void IndexError(int index);

 private:
  int FUpdateCount = 0;
};

// ---------------------------------------------------------------------------
// TStringList

enum TDuplicates { dupIgnore, dupAccept, dupError };

// A string list that holds its lines itself. Sorted keeps the lines in the
// order of CompareText (or byte order when CaseSensitive); Duplicates then
// says what Add does with a line the list already holds: dupIgnore drops it,
// dupAccept adds it, dupError raises EStringListError "String list does not
// allow duplicates". OnChanging and OnChange fire around every change
// (outside BeginUpdate/EndUpdate, or once at the last EndUpdate).
class TStringList : public TStrings {
 public:
  TStringList() = default;
  TStringList(const TStringList& other);
  TStringList& operator=(const TStringList& other);

  int Count() const override { return static_cast<int>(FItems.size()); }
  int Add(const String& s) override { return AddObject(s, nullptr); }
  // In a sorted list a line dropped by dupIgnore keeps its own object.
  int AddObject(const String& s, TObject* object) override;
  void Insert(int index, const String& s) override;
  void Delete(int index) override;
  void Clear() override;
  int IndexOf(const String& s) const override;
  void Exchange(int index1, int index2);

  // A binary search, for sorted lists: true with the index of the first line
  // equal to s, or false with the index where s would be inserted.
  bool Find(const String& s, int& index) const;
  virtual void Sort();

  bool Sorted() const { return FSorted; }
  void SetSorted(bool sorted);
  TDuplicates Duplicates() const { return FDuplicates; }
  void SetDuplicates(TDuplicates duplicates) { FDuplicates = duplicates; }
  bool CaseSensitive() const { return FCaseSensitive; }
  void SetCaseSensitive(bool caseSensitive);

  TNotifyEvent OnChange;
  TNotifyEvent OnChanging;

 protected:
  String Get(int index) const override;
  void Put(int index, const String& s) override;
  TObject* GetObject(int index) const override;
  void PutObject(int index, TObject* object) override;
  void SetUpdateState(bool updating) override;
  bool SameLine(const String& a, const String& b) const override { return CompareLines(a, b) == 0; }
  int CompareLines(const String& a, const String& b) const;
  virtual void Changing();
  virtual void Changed();

 private:
  struct Item {
    String Text;
    TObject* Object = nullptr;
  };
  void InsertItem(int index, const String& s, TObject* object);
  void CheckIndex(int index) const;

  std::vector<Item> FItems;
  bool FSorted = false;
  bool FCaseSensitive = false;
  TDuplicates FDuplicates = dupIgnore;
};

// ---------------------------------------------------------------------------
// Streams

enum TSeekOrigin { soBeginning, soCurrent, soEnd };

// A sequence of bytes with a position. Read and Write move as many bytes as
// they can and say how many; ReadBuffer and WriteBuffer insist on all of
// them (EReadError "Stream read error", EWriteError "Stream write error").
class TStream : public TObject {
 public:
  virtual std::int64_t Read(void* buffer, std::int64_t count) = 0;
  virtual std::int64_t Write(const void* buffer, std::int64_t count) = 0;
  virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;

  void ReadBuffer(void* buffer, std::int64_t count);
  void WriteBuffer(const void* buffer, std::int64_t count);
  std::int64_t Position() { return Seek(0, soCurrent); }
  void SetPosition(std::int64_t position) { Seek(position, soBeginning); }
  virtual std::int64_t Size();
  virtual void SetSize(std::int64_t size) = 0;
  // Copies `count` bytes from the source's position (all of the source from
  // its start when count is 0); returns the number copied.
  std::int64_t CopyFrom(TStream& source, std::int64_t count);
};

// A stream in memory. Writing past the end grows it (a gap left by a seek
// beyond the end reads as zeros); Memory points at the bytes until the next
// change of size. The block grows by half its size at a time and is
// reallocated in place where the allocator can, so that a stream written
// row by row to many megabytes neither copies nor clears what it holds.
class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  TMemoryStream(const TMemoryStream& other);
  TMemoryStream& operator=(const TMemoryStream& other);
  ~TMemoryStream() override;

  std::int64_t Read(void* buffer, std::int64_t count) override;
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  // A position before the start is refused (the position stays); one beyond
  // the end is kept.
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  std::int64_t Size() override { return FSize; }
  // A shorter size moves a position beyond the new end to the end.
  void SetSize(std::int64_t size) override;

  void* Memory() { return FSize == 0 ? nullptr : FMemory; }
  const void* Memory() const { return FSize == 0 ? nullptr : FMemory; }
  void Clear();

  void LoadFromStream(TStream& stream);
  void SaveToStream(TStream& stream);
  // EFOpenError when the file cannot be read; the stream then keeps its bytes.
  void LoadFromFile(std::string_view fileName);
  // EFCreateError when the file cannot be created or written.
  void SaveToFile(std::string_view fileName);

 private:
  // Makes room for `size` bytes; the bytes past the old size are not
  // cleared.
  void Reserve(std::int64_t size);
  // Replaces the bytes with a copy of `size` bytes at `bytes`.
  void Assign(const void* bytes, std::int64_t size);

  std::uint8_t* FMemory = nullptr;
  std::int64_t FSize = 0;
  std::int64_t FCapacity = 0;
  std::int64_t FPosition = 0;
};
