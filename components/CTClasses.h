// The companions of TCTDataSet: the detail link TCTQueryDataLink, and the
// blob value TCTBlob with its stream TCTBlobStream that the dataset's
// CreateBlobStream returns.
//
// A blob value lives in the side area of a record buffer (one slot per
// field, empty when the buffer is allocated and whenever a row is read into
// it), never in the record cache: the cached row layout has no blob slots.
// A blob stream reads the slot's value when it is made and stores what was
// written into it when it is freed.
#pragma once

#include <cstdint>
#include <memory>

#include "CTDataSet.h"
#include "Classes.h"
#include "DB.h"

class TCTQueryDataLink : public TDetailDataLink {
 public:
  TCTQueryDataLink() : FParams(std::make_unique<TParams>()) {}
  void SetDetailDataSet(TCTDataSet* value) { FDataSet = value; }
  TParams& Params() { return *FParams; }
  TDataSet* GetDetailDataSet() override;

 protected:
  void ActiveChanged() override;
  void CheckBrowseMode() override;
  void RecordChanged(const TField* Field) override;

 private:
  TCTDataSet* FDataSet = nullptr;
  std::unique_ptr<TParams> FParams;
};

class TCTBlob : public TObject {
 public:
  TCTBlob() = default;
  std::int32_t Size() const { return FSize; }
  const std::uint8_t* Data() const { return FData.get(); }
  // Size becomes the stream's size; its bytes are read from position 0.
  void LoadFromStream(TStream& Stream);
  // The stream becomes a copy of the value, positioned at 0.
  void SaveToStream(TStream& Stream) const;

 private:
  std::int32_t FSize = 0;
  std::unique_ptr<std::uint8_t[]> FData;
};

class TCTBlobStream : public TMemoryStream {
 public:
  // Raises the invalid type-cast error for a field that is not a blob
  // field of a TCTDataSet; "Field %s is readonly." and "Dataset is not in
  // edit mode." for a write to a read-only field or outside edit and insert.
  TCTBlobStream(TField* Field, TBlobStreamMode Mode);
  // A changed value goes into the record buffer's slot; the field and the
  // dataset hear of the change.
  ~TCTBlobStream() override;
  std::int64_t Write(const void* Buffer, std::int64_t Count) override;
  bool Modified() const { return FModified; }

 private:
  void ReadBlob();
  void SaveBlob();
  void Truncate();

  TBlobField* FField;
  TCTDataSet* FDataSet;
  TBlobStreamMode FMode;
  std::unique_ptr<TCTBlob>* FBlobSlot = nullptr;
  int FFieldNo;
  bool FModified = false;
};
