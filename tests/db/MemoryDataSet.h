// A small dataset over rows held in memory, the least a descendant of the
// framework must do: fixed-size rows of an integer "ID" and a text "NAME"
// (10 bytes), each with a null byte, a record-information block (index and
// bookmark flag) and the calculated area after them. It records the order
// of the framework's calls to its record-buffer operations so that tests can
// check when they run.
#pragma once

#include <cstring>
#include <vector>

#include "DB.h"

namespace dbtest {

// The row layout copied byte for byte into the front of each record buffer by GetRecord and back
// out by InternalPost. Name has room for 10 characters and a terminator, so AddRow's strncpy of at
// most 10 bytes always leaves the last byte zero from its initializer.
struct MemRow {
  bool IdNull = false;
  std::int32_t Id = 0;
  bool NameNull = false;
  char Name[11] = {};
};

class TMemoryDataSet : public TDataSet {
 public:
  explicit TMemoryDataSet(TComponent* AOwner = nullptr) : TDataSet(AOwner) {}
  ~TMemoryDataSet() override { CloseForDestruction(); }

  // Cursor indexes Rows, with -1 meaning before the first row and Rows.size() meaning after the
  // last, the positions InternalFirst, InternalLast and the BOF/EOF branches of GetRecord set.
  std::vector<MemRow> Rows;
  int Cursor = -1;
  // Rises once per GetRecord call, however many rows a filter makes that call skip.
  int GetRecordCalls = 0;
  // Names of the Internal* steps in the order they ran; InternalDelete and InternalPost add the
  // row index they acted on.
  std::vector<String> Log;

  // A null name marks NAME as null; the ID is never null here.
  void AddRow(int id, const char* name) {
    MemRow row;
    row.Id = id;
    if (name)
      std::strncpy(row.Name, name, 10);
    else
      row.NameNull = true;
    Rows.push_back(row);
  }

  // Picks the buffer for the current state through RecBuf, so an empty browse or an unlisted state
  // reads as null. Calculated fields sit at CalcOfs plus the field's offset as a flag byte (0
  // meaning null) followed by DataSize value bytes. Data fields come from the MemRow at the buffer
  // start: FieldNo 1 is ID and any other number is NAME. A null Buffer only asks whether the value
  // is non-null.
  bool GetFieldData(TField* Field, void* Buffer) override {
    PChar buffer = RecBuf();
    if (!buffer) return false;
    if (Field->FieldKind() != fkData) {
      char* slot = buffer + CalcOfs() + Field->Offset();
      if (!slot[0]) return false;
      if (Buffer) std::memcpy(Buffer, slot + 1, static_cast<std::size_t>(Field->DataSize()));
      return true;
    }
    MemRow& row = *reinterpret_cast<MemRow*>(buffer);
    if (Field->FieldNo() == 1) {
      if (row.IdNull) return false;
      if (Buffer) std::memcpy(Buffer, &row.Id, 4);
    } else {
      if (row.NameNull) return false;
      if (Buffer) std::memcpy(Buffer, row.Name, 11);
    }
    return true;
  }
  // Mirrors GetFieldData: a null Buffer stores a null (flag 0 or the row's null flag). Every
  // write, null or not, ends with a deFieldChange notice for the field.
  void SetFieldData(TField* Field, const void* Buffer) override {
    PChar buffer = RecBuf();
    if (!buffer) return;
    if (Field->FieldKind() != fkData) {
      char* slot = buffer + CalcOfs() + Field->Offset();
      slot[0] = Buffer ? 1 : 0;
      if (Buffer) std::memcpy(slot + 1, Buffer, static_cast<std::size_t>(Field->DataSize()));
    } else {
      MemRow& row = *reinterpret_cast<MemRow*>(buffer);
      if (Field->FieldNo() == 1) {
        row.IdNull = !Buffer;
        if (Buffer) std::memcpy(&row.Id, Buffer, 4);
      } else {
        row.NameNull = !Buffer;
        if (Buffer) std::memcpy(row.Name, Buffer, 11);
      }
    }
    DataEvent(deFieldChange, Field);
  }
  int GetRecordCount() override {
    CheckActive();
    return static_cast<int>(Rows.size());
  }
  // UpdateCursorPos comes first so Cursor matches the active record; e.g. Cursor 0 gives RecNo 1.
  int GetRecNo() override {
    UpdateCursorPos();
    return Cursor + 1;
  }
  using TDataSet::ActiveBuffer;
  using TDataSet::CalcBuffer;

 protected:
  // Kept right after the MemRow in each buffer: Index is the row's position in Rows and doubles as
  // the bookmark, Flag is the bookmark flag.
  struct Info {
    std::int32_t Index;
    TBookmarkFlag Flag;
  };
  static constexpr int InfoOfs = sizeof(MemRow);
  // Buffer layout is [MemRow][Info][calculated area of CalcFieldsSize bytes], so calculated fields
  // start at this offset.
  int CalcOfs() const { return InfoOfs + static_cast<int>(sizeof(Info)); }
  Info& InfoOf(PChar b) { return *reinterpret_cast<Info*>(b + InfoOfs); }
  PChar RecBuf() {
    switch (State()) {
      case dsBrowse: return IsEmpty() ? nullptr : ActiveBuffer();
      case dsEdit:
      case dsInsert: return ActiveBuffer();
      case dsCalcFields: return CalcBuffer();
      default: return nullptr;
    }
  }

  // The trailing () zero-fills the buffer, so every calculated field's flag starts as null.
  PChar AllocRecordBuffer() override { return new char[static_cast<std::size_t>(CalcOfs() + CalcFieldsSize())](); }
  void FreeRecordBuffer(PChar& Buffer) override {
    delete[] Buffer;
    Buffer = nullptr;
  }
  // Copies only the 4-byte Index, although InternalOpen declares bookmarks 8 bytes long.
  void GetBookmarkData(PChar Buffer, void* Data) override { std::memcpy(Data, &InfoOf(Buffer).Index, 4); }
  TBookmarkFlag GetBookmarkFlag(PChar Buffer) override { return InfoOf(Buffer).Flag; }
  void SetBookmarkData(PChar Buffer, const void* Data) override {
    std::memcpy(&InfoOf(Buffer).Index, Data, 4);
  }
  void SetBookmarkFlag(PChar Buffer, TBookmarkFlag Value) override { InfoOf(Buffer).Flag = Value; }
  // Each pass moves Cursor by the mode, copies the row, stamps Index and bfCurrent, computes
  // calculated fields, then asks the filter. A rejected row loops again in the same direction; for
  // gmCurrent it is grError. E.g. with 5 rows, gmNext from Cursor 4 sets Cursor 5 and returns
  // grEOF, and gmPrior from 0 sets -1 and returns grBOF. With no rows, gmNext from -1 hits -1 >=
  // -1 and returns grEOF.
  TGetResult GetRecord(PChar Buffer, TGetMode GetMode, bool DoCheck) override {
    ++GetRecordCalls;
    const int count = static_cast<int>(Rows.size());
    for (;;) {
      switch (GetMode) {
        case gmNext:
          if (Cursor >= count - 1) {
            Cursor = count;
            return grEOF;
          }
          ++Cursor;
          break;
        case gmPrior:
          if (Cursor <= 0) {
            Cursor = -1;
            return grBOF;
          }
          --Cursor;
          break;
        case gmCurrent:
          if (Cursor < 0 || Cursor >= count) return grError;
          break;
      }
      std::memcpy(Buffer, &Rows[static_cast<std::size_t>(Cursor)], sizeof(MemRow));
      InfoOf(Buffer).Index = Cursor;
      InfoOf(Buffer).Flag = bfCurrent;
      GetCalcFields(Buffer);
      bool accept = true;
      if (Filtered() && OnFilterRecord) {
        // The handler runs with the state set to dsFilter; the previous state is put back right
        // after it returns.
        const TDataSetState saved = SetTempState(dsFilter);
        OnFilterRecord(this, accept);
        RestoreState(saved);
      }
      if (accept) return grOK;
      if (GetMode == gmCurrent) return grError;
    }
  }
  // Zeroing the area sets every calculated field's flag byte to 0, i.e. null.
  void ClearCalcFields(PChar Buffer) override {
    std::memset(Buffer + CalcOfs(), 0, static_cast<std::size_t>(CalcFieldsSize()));
  }
  int GetRecordSize() override { return sizeof(MemRow); }
  void InternalAddRecord(PChar Buffer, bool Append) override {}
  // Fields are unbound and destroyed here, and Cursor goes back to before the first row.
  void InternalClose() override {
    Log.push_back("InternalClose");
    BindFields(false);
    DestroyFields();
    Cursor = -1;
  }
  // Erases the row under Cursor and, if it was the last, steps back: 5 rows with Cursor 4 leave 4
  // rows with Cursor 3. Deleting the only row leaves Cursor -1.
  void InternalDelete() override {
    Log.push_back("InternalDelete " + IntToStr(Cursor));
    Rows.erase(Rows.begin() + Cursor);
    if (Cursor >= static_cast<int>(Rows.size())) Cursor = static_cast<int>(Rows.size()) - 1;
  }
  // Before the first row, so the next gmNext fetch lands on row 0.
  void InternalFirst() override { Cursor = -1; }
  // Only the first 4 bytes are read as the row index.
  void InternalGotoBookmark(const void* Bookmark) override {
    std::int32_t index = 0;
    std::memcpy(&index, Bookmark, 4);
    Cursor = index;
  }
  void InternalHandleException() override { Log.push_back("InternalHandleException"); }
  void InternalInitFieldDefs() override {
    FieldDefs().Clear();
    FieldDefs().Add("ID", ftInteger);
    FieldDefs().Add("NAME", ftString, 10);
  }
  // Blanks only the MemRow part, with both fields null; Info and the calculated area are left as
  // they are.
  void InternalInitRecord(PChar Buffer) override {
    MemRow blank;
    blank.IdNull = blank.NameNull = true;
    std::memcpy(Buffer, &blank, sizeof blank);
  }
  // Past the end, so the next gmPrior fetch lands on the last row.
  void InternalLast() override { Cursor = static_cast<int>(Rows.size()); }
  // A FailOpen error is raised before any field exists. Default fields are made only when
  // DefaultFields() says so, then all are bound and bookmarks are declared 8 bytes.
  void InternalOpen() override {
    Log.push_back("InternalOpen");
    if (FailOpen) DatabaseError("cannot open", this);
    InternalInitFieldDefs();
    if (DefaultFields()) CreateFields();
    BindFields(true);
    SetBookmarkSize(8);
    Cursor = -1;
  }
  // Each post while FailPosts is positive uses up one failure. Edit overwrites Rows[Cursor].
  // Insert puts the row at Cursor, clamped to 0..size, i.e. in front of the row under the cursor,
  // and points Cursor at it. E.g. Cursor 2 of 5 inserts at 2 and keeps 2; Cursor -1 on an empty
  // set inserts at 0; Cursor 5 of 5 appends and ends at 5.
  void InternalPost() override {
    if (FailPosts > 0) {
      --FailPosts;
      DatabaseError("post failed", this);
    }
    MemRow row;
    std::memcpy(&row, ActiveBuffer(), sizeof row);
    if (State() == dsEdit) {
      Log.push_back("InternalPost edit " + IntToStr(Cursor));
      Rows[static_cast<std::size_t>(Cursor)] = row;
    } else {
      const int at = Cursor < 0 ? 0 : Cursor;
      Log.push_back("InternalPost insert " + IntToStr(at));
      Rows.insert(Rows.begin() + std::min<int>(at, static_cast<int>(Rows.size())), row);
      Cursor = std::min<int>(at, static_cast<int>(Rows.size()) - 1);
    }
  }
  // Moves Cursor to the Index stamped in that buffer.
  void InternalSetToRecord(PChar Buffer) override { InternalGotoBookmark(&InfoOf(Buffer).Index); }
  bool IsCursorOpen() override { return Active(); }
  // Restart chooses First or Last, otherwise Next or Prior. Found is then set from whether the
  // dataset has any records.
  bool FindRecord(bool Restart, bool GoForward) override {
    SetFound(false);
    if (GoForward) {
      if (Restart) First(); else Next();
    } else {
      if (Restart) Last(); else Prior();
    }
    SetFound(!IsEmpty());
    return Found();
  }

 public:
  // Test switches: FailOpen makes InternalOpen raise, and FailPosts is how many posts in a row
  // fail.
  bool FailOpen = false;
  int FailPosts = 0;
};

}  // namespace dbtest
