// The detail link, the blob value and the blob stream of TCTDataSet.
#include "CTClasses.h"

#include <cstring>

// ---------------------------------------------------------------------------
// TCTQueryDataLink

TDataSet* TCTQueryDataLink::GetDetailDataSet() { return FDataSet; }

void TCTQueryDataLink::ActiveChanged() {
  if (FDataSet && FDataSet->Active()) FDataSet->RefreshDetail();
}

void TCTQueryDataLink::CheckBrowseMode() {
  if (FDataSet && FDataSet->Active()) FDataSet->CheckBrowseMode();
}

void TCTQueryDataLink::RecordChanged(const TField* Field) {
  if (FDataSet && !Field && FDataSet->Active()) FDataSet->RefreshDetail();
}

// ---------------------------------------------------------------------------
// TCTBlob

void TCTBlob::LoadFromStream(TStream& Stream) {
  FSize = static_cast<std::int32_t>(Stream.Size());
  FData.reset(FSize > 0 ? new std::uint8_t[static_cast<std::size_t>(FSize)]() : nullptr);
  Stream.SetPosition(0);
  if (FSize > 0) Stream.ReadBuffer(FData.get(), FSize);
}

void TCTBlob::SaveToStream(TStream& Stream) const {
  Stream.SetSize(FSize);
  Stream.SetPosition(0);
  if (FSize > 0) Stream.WriteBuffer(FData.get(), FSize);
  Stream.SetPosition(0);
}

// ---------------------------------------------------------------------------
// TCTBlobStream

TCTBlobStream::TCTBlobStream(TField* Field, TBlobStreamMode Mode)
    : FField(dynamic_cast<TBlobField*>(Field)),
      FDataSet(Field ? dynamic_cast<TCTDataSet*>(Field->DataSet()) : nullptr),
      FMode(Mode),
      FFieldNo(Field ? Field->FieldNo() : 0) {
  if (!FField || !FDataSet) throw EInvalidCast();
  // A writing stream is refused outside edit and insert also when there is
  // no record (an empty dataset in browse state): what it took would have
  // no record to go to.
  if (Mode != bmRead) {
    if (FField->ReadOnly()) DatabaseErrorFmt("Field %s is readonly.", {FField->DisplayName()}, FDataSet);
    if (FDataSet->State() != dsEdit && FDataSet->State() != dsInsert)
      DatabaseError("Dataset is not in edit mode.", FDataSet);
  }
  PChar buffer = nullptr;
  if (!FDataSet->GetActiveRecBuf(buffer)) return;
  FBlobSlot = FDataSet->BlobSlot(buffer, FField);
  if (Mode == bmWrite)
    Truncate();
  else
    ReadBlob();
}

TCTBlobStream::~TCTBlobStream() {
  if (!FModified) return;
  try {
    SaveBlob();
    FField->SetModified(true);
    FDataSet->DataEvent(deFieldChange, FField);
  } catch (...) {
    // A destructor cannot report; the value stays as it was.
  }
}

void TCTBlobStream::ReadBlob() {
  if (FBlobSlot && *FBlobSlot) (*FBlobSlot)->SaveToStream(*this);
}

void TCTBlobStream::Truncate() {
  Clear();
  if (FBlobSlot) FBlobSlot->reset();
  FModified = true;
}

std::int64_t TCTBlobStream::Write(const void* Buffer, std::int64_t Count) {
  const std::int64_t written = TMemoryStream::Write(Buffer, Count);
  // What a writing stream was given is kept, in read-write mode too.
  if (FMode != bmRead) FModified = true;
  return written;
}

void TCTBlobStream::SaveBlob() {
  if (!FBlobSlot) return;
  auto blob = std::make_unique<TCTBlob>();
  blob->LoadFromStream(*this);
  *FBlobSlot = std::move(blob);
}
