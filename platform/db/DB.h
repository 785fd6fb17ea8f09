// The dataset framework: datasets (TDataSet) whose rows a descendant delivers
// through a record-buffer interface of virtual operations, the fields that
// read and write a record buffer, field definitions, parameters of SQL
// statements (TParams with ParseSQL), and the data sources and data links
// that tie data-aware controls and detail datasets to a dataset.
//
// A dataset keeps a window of record buffers (BufferCount of them, as many
// as its links ask for, at least one) around the active record. The
// descendant fills a buffer in GetRecord, moves its own cursor in
// InternalFirst, InternalLast, InternalGotoBookmark and InternalSetToRecord,
// and stores changes in InternalPost, InternalDelete and InternalAddRecord;
// everything else here (states, navigation, editing, events in their order,
// calculated fields, notifications of links) is built on those.
//
// Used on the user-interface thread only. Relies on the component model
// (Component.h) and rtl's Variant.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include "Classes.h"
#include "Component.h"
#include "Variants.h"

class TDataSet;
class TDataSource;
class TDataLink;
class TField;
class TFieldDefs;

enum TFieldType {
  ftUnknown, ftString, ftSmallint, ftInteger, ftWord, ftBoolean, ftFloat, ftCurrency, ftBCD, ftDate,
  ftTime, ftDateTime, ftBytes, ftVarBytes, ftAutoInc, ftBlob, ftMemo, ftGraphic, ftFmtMemo,
  ftParadoxOle, ftDBaseOle, ftTypedBinary, ftCursor
};

enum TDataSetState {
  dsInactive, dsBrowse, dsEdit, dsInsert, dsSetKey, dsCalcFields, dsFilter, dsNewValue, dsOldValue,
  dsCurValue
};

enum TDataEvent {
  deFieldChange, deRecordChange, deDataSetChange, deDataSetScroll, deLayoutChange, deUpdateRecord,
  deUpdateState, deCheckBrowseMode, dePropertyChange, deFieldListChange, deFocusControl
};

enum TFieldKind { fkData, fkCalculated, fkLookup, fkInternalCalc };
enum TGetMode { gmCurrent, gmNext, gmPrior };
enum TGetResult { grOK, grBOF, grEOF, grError };
enum TBookmarkFlag { bfCurrent, bfBOF, bfEOF, bfInserted };
enum TResyncModeFlag { rmExact, rmCenter };
using TResyncMode = Set<TResyncModeFlag>;
enum TDataAction { daFail, daAbort, daRetry };
enum TBlobStreamMode { bmRead, bmWrite, bmReadWrite };
enum TParamType { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };

// A record buffer: a block the dataset allocates (AllocRecordBuffer).
using PChar = char*;
// A bookmark: BookmarkSize bytes, those past what the dataset writes zero.
using TBookmark = std::vector<std::uint8_t>;

using TDataSetNotifyEvent = std::function<void(TDataSet* DataSet)>;
using TDataSetErrorEvent = std::function<void(TDataSet* DataSet, EDatabaseError& E, TDataAction& Action)>;
using TFilterRecordEvent = std::function<void(TDataSet* DataSet, bool& Accept)>;
using TFieldNotifyEvent = std::function<void(TField* Sender)>;

// The platform's texts of the framework's own errors.
namespace dbtext {
inline constexpr const char* NotEditing = "Dataset not in edit or insert mode";
inline constexpr const char* DataSetClosed = "Cannot perform this operation on a closed dataset";
inline constexpr const char* DataSetOpen = "Cannot perform this operation on an open dataset";
inline constexpr const char* DataSetEmpty = "Cannot perform this operation on an empty dataset";
inline constexpr const char* DataSetReadOnly = "Cannot modify a read-only dataset";
inline constexpr const char* CircularDataLink = "Circular datalinks are not allowed";
inline constexpr const char* RecordNotFound = "Record not found";
inline constexpr const char* FieldNotFound = "Field '%s' not found";
inline constexpr const char* FieldReadOnly = "Field '%s' cannot be modified";
inline constexpr const char* ParamNotFound = "Parameter '%s' not found";
inline constexpr const char* NotABoolean = "'%s' is not a valid boolean value";
}  // namespace dbtext

// ---------------------------------------------------------------------------
// Field definitions

class TFieldDef : public TObject {
 public:
  TFieldDef(TFieldDefs* Owner, const String& Name, TFieldType DataType, int Size, bool Required, int FieldNo);
  const String& Name() const { return FName; }
  TFieldType DataType() const { return FDataType; }
  int Size() const { return FSize; }
  bool Required() const { return FRequired; }
  int FieldNo() const { return FFieldNo; }
  // A field of this definition's class, name and size on the definitions'
  // dataset, owned by Owner.
  TField* CreateField(TComponent* Owner) const;

 private:
  TFieldDefs* FOwner;
  String FName;
  TFieldType FDataType;
  int FSize;
  bool FRequired;
  int FFieldNo;
};

class TFieldDefs : public TObject {
 public:
  explicit TFieldDefs(TDataSet* DataSet) : FDataSet(DataSet) {}
  TDataSet* DataSet() const { return FDataSet; }
  int Count() const { return static_cast<int>(FItems.size()); }
  TFieldDef* Items(int Index) const { return FItems.at(static_cast<std::size_t>(Index)).get(); }
  TFieldDef* operator[](int Index) const { return Items(Index); }
  // FieldNo defaults to the definition's 1-based position.
  TFieldDef* Add(const String& Name, TFieldType DataType, int Size = 0, bool Required = false, int FieldNo = 0);
  void Clear() { FItems.clear(); }
  // The definition of that name (without regard to case), or -1 / null.
  int IndexOf(const String& Name) const;
  TFieldDef* Find(const String& Name) const;
  // Asks the dataset to build its definitions (InternalInitFieldDefs).
  void Update();

 private:
  TDataSet* FDataSet;
  std::vector<std::unique_ptr<TFieldDef>> FItems;
};

// ---------------------------------------------------------------------------
// Fields

// A field reads and writes one value of the dataset's active record through
// the dataset's GetFieldData and SetFieldData, as DataSize bytes in the
// field's native form. Writing requires a state that writes (edit, insert,
// set-key, or the calculation of calculated fields for those fields).
class TField : public TComponent {
 public:
  explicit TField(TComponent* AOwner);
  // Leaves the dataset's field list.
  ~TField() override;

  TDataSet* DataSet() const { return FDataSet; }
  // Joins the dataset's fields (leaving the former one's); the dataset must
  // be closed.
  void SetDataSet(TDataSet* value);
  const String& FieldName() const { return FFieldName; }
  void SetFieldName(const String& value) { FFieldName = value; }
  // The display name: DisplayLabel when set, else the field name.
  String DisplayName() const { return FDisplayLabel.empty() ? FFieldName : FDisplayLabel; }
  void SetDisplayLabel(const String& value) { FDisplayLabel = value; }
  TFieldKind FieldKind() const { return FFieldKind; }
  void SetFieldKind(TFieldKind value) { FFieldKind = value; }
  bool Calculated() const { return FFieldKind == fkCalculated || FFieldKind == fkInternalCalc; }
  bool Lookup() const { return FFieldKind == fkLookup; }
  TFieldType DataType() const { return FDataType; }
  // The 1-based number of the field's definition for a data field (set by
  // BindFields), else 0.
  int FieldNo() const { return FFieldNo; }
  void SetFieldNo(int value) { FFieldNo = value; }
  int Size() const { return FSize; }
  virtual void SetSize(int value) { FSize = value; }
  // Bytes of the native value.
  virtual int DataSize() const = 0;
  // For a calculated or lookup field, its place in the calculated area (set
  // by BindFields).
  int Offset() const { return FOffset; }
  void SetOffset(int value) { FOffset = value; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value) { FReadOnly = value; }
  bool Required() const { return FRequired; }
  void SetRequired(bool value) { FRequired = value; }
  int Index() const;
  bool CanModify() const;

  // Reads the native value into Buffer (nothing copied for a null Buffer):
  // false when the field holds no value.
  bool GetData(void* Buffer) const;
  // Writes the native value (null Buffer: no value); needs a writing state.
  void SetData(const void* Buffer);

  bool IsNull() const { return !GetData(nullptr); }
  void Clear() { SetData(nullptr); }

  virtual String AsString() const = 0;
  virtual void SetAsString(const String& value) = 0;
  virtual std::int64_t AsInt64() const;
  int AsInteger() const;
  virtual void SetAsInteger(int value);
  virtual double AsFloat() const;
  virtual void SetAsFloat(double value);
  virtual bool AsBoolean() const;
  virtual void SetAsBoolean(bool value);
  virtual TDateTime AsDateTime() const;
  virtual void SetAsDateTime(TDateTime value);
  virtual Variant AsVariant() const;
  virtual void SetAsVariant(const Variant& value);
  // The text shown for the value, and set by an editor.
  virtual String Text() const { return AsString(); }
  void SetText(const String& value) { SetAsString(value); }
  String DisplayText() const { return Text(); }

  TFieldNotifyEvent OnChange;

 protected:
  friend class TDataSet;
  void SetDataType(TFieldType value) { FDataType = value; }
  // Raises EConvertError "Invalid value for field 'Name'" style errors of
  // the platform for a conversion the field cannot make.
  [[noreturn]] void ConvertError(const char* what) const;
  void CheckWritable() const;

 private:
  TDataSet* FDataSet = nullptr;
  String FFieldName;
  String FDisplayLabel;
  TFieldKind FFieldKind = fkData;
  TFieldType FDataType = ftUnknown;
  int FFieldNo = 0;
  int FSize = 0;
  int FOffset = 0;
  bool FReadOnly = false;
  bool FRequired = false;
};

// Zero-terminated text of at most Size bytes; a longer value is cut on a
// character boundary.
class TStringField : public TField {
 public:
  explicit TStringField(TComponent* AOwner);
  int DataSize() const override { return Size() + 1; }
  String AsString() const override;
  void SetAsString(const String& value) override;
  Variant AsVariant() const override;
  void SetAsInteger(int value) override { SetAsString(IntToStr(value)); }
  void SetAsFloat(double value) override { SetAsString(FloatToStr(value)); }
};

// A signed integer of 2 or 4 bytes.
class TIntegerField : public TField {
 public:
  explicit TIntegerField(TComponent* AOwner);
  int DataSize() const override { return 4; }
  String AsString() const override;
  void SetAsString(const String& value) override;
  std::int64_t AsInt64() const override;
  void SetAsInteger(int value) override;
  double AsFloat() const override { return static_cast<double>(AsInt64()); }
  void SetAsFloat(double value) override;
  Variant AsVariant() const override;

 protected:
  std::int64_t FMin = INT32_MIN, FMax = INT32_MAX;
};

class TSmallintField : public TIntegerField {
 public:
  explicit TSmallintField(TComponent* AOwner);
  int DataSize() const override { return 2; }
};

// A 16-bit flag, 0 for false; shown as "True" or "False".
class TBooleanField : public TField {
 public:
  explicit TBooleanField(TComponent* AOwner);
  int DataSize() const override { return 2; }
  String AsString() const override;
  void SetAsString(const String& value) override;
  bool AsBoolean() const override;
  void SetAsBoolean(bool value) override;
  std::int64_t AsInt64() const override { return AsBoolean() ? 1 : 0; }
  Variant AsVariant() const override;
};

// An IEEE double; a currency field is one that holds money.
class TFloatField : public TField {
 public:
  explicit TFloatField(TComponent* AOwner);
  int DataSize() const override { return 8; }
  String AsString() const override;
  void SetAsString(const String& value) override;
  double AsFloat() const override;
  void SetAsFloat(double value) override;
  std::int64_t AsInt64() const override;
  void SetAsInteger(int value) override { SetAsFloat(value); }
  Variant AsVariant() const override;
  bool Currency() const { return FCurrency; }

 protected:
  bool FCurrency = false;
};

class TCurrencyField : public TFloatField {
 public:
  explicit TCurrencyField(TComponent* AOwner);
  void SetAsString(const String& value) override;
  Variant AsVariant() const override;
};

// A date and time held as the milliseconds since the start of 1 January of
// year 1, as a double; read and written as the platform's TDateTime.
class TDateTimeField : public TField {
 public:
  explicit TDateTimeField(TComponent* AOwner);
  int DataSize() const override { return 8; }
  String AsString() const override;
  void SetAsString(const String& value) override;
  TDateTime AsDateTime() const override;
  void SetAsDateTime(TDateTime value) override;
  double AsFloat() const override { return AsDateTime(); }
  void SetAsFloat(double value) override { SetAsDateTime(value); }
  Variant AsVariant() const override;
};

// Bytes of at most Size, with a 2-byte length in front.
class TVarBytesField : public TField {
 public:
  explicit TVarBytesField(TComponent* AOwner);
  int DataSize() const override { return Size() + 2; }
  String AsString() const override;
  void SetAsString(const String& value) override;
};

// A value of any length, read and written through the dataset's blob
// streams (CreateBlobStream); it has no bytes in the record.
class TBlobField : public TField {
 public:
  explicit TBlobField(TComponent* AOwner);
  int DataSize() const override { return 0; }
  String AsString() const override;
  void SetAsString(const String& value) override;
  Variant AsVariant() const override;
  // Set by a blob stream that changed the value; records that the active
  // record changed.
  bool Modified() const { return FModified; }
  void SetModified(bool value);
  void LoadFromStream(TStream& Stream);
  void SaveToStream(TStream& Stream) const;

 private:
  bool FModified = false;
};

class TMemoField : public TBlobField {
 public:
  explicit TMemoField(TComponent* AOwner);
};

// ---------------------------------------------------------------------------
// Parameters

class TParams;

class TParam : public TObject {
 public:
  explicit TParam(TParams* Owner, const String& Name = String(), TParamType ParamType = ptUnknown);
  const String& Name() const { return FName; }
  void SetName(const String& value) { FName = value; }
  TFieldType DataType() const { return FDataType; }
  void SetDataType(TFieldType value) { FDataType = value; }
  TParamType ParamType() const { return FParamType; }
  void SetParamType(TParamType value) { FParamType = value; }
  bool IsNull() const { return FValue.IsNull() || FValue.IsEmpty(); }
  const Variant& Value() const { return FValue; }
  // Stores the value; a parameter of no type takes the value's type.
  void SetValue(const Variant& value);
  void Clear() { FValue = Variant::Null(); }
  String AsString() const { return FValue.AsString(); }
  void SetAsString(const String& value);
  int AsInteger() const { return FValue.AsInteger(); }
  void SetAsInteger(int value);
  double AsFloat() const { return FValue.AsFloat(); }
  void SetAsFloat(double value);
  bool AsBoolean() const { return FValue.AsBoolean(); }
  void SetAsBoolean(bool value);
  TDateTime AsDateTime() const { return FValue.AsDateTime(); }
  void SetAsDateTime(TDateTime value);

 private:
  TParams* FOwner;
  String FName;
  TFieldType FDataType = ftUnknown;
  TParamType FParamType;
  Variant FValue = Variant::Null();
};

class TParams : public TObject {
 public:
  TParams() = default;
  int Count() const { return static_cast<int>(FItems.size()); }
  TParam* Items(int Index) const { return FItems.at(static_cast<std::size_t>(Index)).get(); }
  TParam* operator[](int Index) const { return Items(Index); }
  TParam* CreateParam(TFieldType DataType, const String& Name, TParamType ParamType);
  void Clear() { FItems.clear(); }
  // The parameter of that name (without regard to case), or null.
  TParam* FindParam(const String& Name) const;
  // As FindParam; raises EDatabaseError "Parameter 'Name' not found".
  TParam* ParamByName(const String& Name) const;

  // The statement with each named placeholder (":name", or ":"name"" /
  // ":[name]" for names that are not identifiers) replaced by "?", and,
  // with DoCreate, one input parameter of no type per placeholder added in
  // order. Placeholders inside '...', "..." and [...] are text and stay;
  // "::" stands for one ":" kept as it is; a ":" that names nothing stays.
  String ParseSQL(const String& SQL, bool DoCreate);

 private:
  std::vector<std::unique_ptr<TParam>> FItems;
};

// ---------------------------------------------------------------------------
// Data links and data sources

// What a data-aware control or a detail dataset hears of a dataset, through
// a data source. Descendants override the notifications they need.
class TDataLink : public TObject {
 public:
  TDataLink() = default;
  // Leaves the data source.
  ~TDataLink() override;
  TDataSource* DataSource() const { return FDataSource; }
  void SetDataSource(TDataSource* value);
  TDataSet* DataSet() const;
  // Linked to a data source whose dataset is open.
  bool Active() const { return FActive; }
  bool Editing() const { return FEditing; }
  // The buffers this link wants the dataset to keep; the dataset keeps the
  // most any of its links wants, at least one.
  int BufferCount() const { return FBufferCount; }
  void SetBufferCount(int value);
  // The number of buffers that hold records, and the active one among them.
  int RecordCount() const;
  int ActiveRecord() const;
  void SetActiveRecord(int value);
  // The data source's dataset, passed on to Edit; true when it is editing.
  bool Edit();
  void UpdateRecord();

  // Called by the data source.
  void DataEvent(TDataEvent Event, const TField* Info);
  void UpdateState();

 protected:
  virtual void ActiveChanged() {}
  virtual void CheckBrowseMode() {}
  virtual void DataSetChanged() { RecordChanged(nullptr); }
  virtual void DataSetScrolled(int Distance) { DataSetChanged(); }
  virtual void EditingChanged() {}
  virtual void FocusControl(const TField* Field) {}
  virtual void LayoutChanged() { DataSetChanged(); }
  virtual void RecordChanged(const TField* Field) {}
  virtual void UpdateData() {}

 private:
  friend class TDataSource;
  TDataSource* FDataSource = nullptr;
  bool FActive = false;
  bool FEditing = false;
  bool FUpdating = false;
  int FBufferCount = 1;
};

// A link that names the dataset it drives as a detail of the data source.
class TDetailDataLink : public TDataLink {
 public:
  virtual TDataSet* GetDetailDataSet() { return nullptr; }
};

class TDataSource : public TComponent {
 public:
  explicit TDataSource(TComponent* AOwner);
  // Leaves the dataset and lets go of every link.
  ~TDataSource() override;

  TDataSet* DataSet() const { return FDataSet; }
  // Raises the circular-link error when the dataset's chain of masters
  // leads back to a dataset this source is the master of.
  void SetDataSet(TDataSet* value);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool value);
  bool AutoEdit() const { return FAutoEdit; }
  void SetAutoEdit(bool value) { FAutoEdit = value; }
  TDataSetState State() const { return FState; }
  // True when DataSet, or a dataset up its chain of masters, is this
  // source's dataset.
  bool IsLinkedTo(const TDataSet* DataSet) const;
  void Edit();

  TNotifyEvent OnStateChange;
  std::function<void(TObject* Sender, const TField* Field)> OnDataChange;
  TNotifyEvent OnUpdateData;

  int LinkCount() const { return static_cast<int>(FLinks.size()); }
  TDataLink* Links(int Index) const { return FLinks.at(static_cast<std::size_t>(Index)); }

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  friend class TDataSet;
  friend class TDataLink;
  void AddLink(TDataLink* Link);
  void RemoveLink(TDataLink* Link);
  void DataEvent(TDataEvent Event, const TField* Info);
  void NotifyState();

  TDataSet* FDataSet = nullptr;
  bool FEnabled = true;
  bool FAutoEdit = true;
  TDataSetState FState = dsInactive;
  std::vector<TDataLink*> FLinks;
};

// ---------------------------------------------------------------------------
// TDataSet

class TDataSet : public TComponent {
 public:
  explicit TDataSet(TComponent* AOwner);
  // Frees the default fields and lets go of the data sources. A dataset is
  // closed by its most derived class's destructor (CloseForDestruction),
  // since the record-buffer operations are gone once this one runs.
  ~TDataSet() override;

  // ---- Opening and closing ------------------------------------------------
  bool Active() const { return FState != dsInactive; }
  // Opens (BeforeOpen, InternalOpen, buffers, dsBrowse, AfterOpen,
  // AfterScroll) or closes (BeforeClose, dsInactive, InternalClose,
  // AfterClose). An Open that raises runs InternalClose and leaves the
  // dataset inactive. While csLoading, the value waits for Loaded.
  void SetActive(bool value);
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  void Loaded() override;
  TDataSetState State() const { return FState; }

  // ---- Navigation ---------------------------------------------------------
  void First();
  void Last();
  void Next() { MoveBy(1); }
  void Prior() { MoveBy(-1); }
  int MoveBy(int Distance);
  bool Bof() const { return FBOF; }
  bool Eof() const { return FEOF; }
  bool IsEmpty() const { return FActiveRecord >= FRecordCount; }
  int RecordCount() { return GetRecordCount(); }
  int RecNo() { return GetRecNo(); }
  void SetRecNo(int Value) { DoSetRecNo(Value); }
  bool FindFirst() { return FindRecord(true, true); }
  bool FindNext() { return FindRecord(false, true); }
  bool FindLast() { return FindRecord(true, false); }
  bool FindPrior() { return FindRecord(false, false); }
  bool Found() const { return FFound; }
  void Refresh();
  void Resync(TResyncMode Mode);

  // ---- Bookmarks ------------------------------------------------------------
  int BookmarkSize() const { return FBookmarkSize; }
  // The active record's bookmark; empty when there is none (an empty
  // dataset, or a record being inserted).
  TBookmark GetBookmark();
  void GotoBookmark(const TBookmark& Bookmark);
  TBookmark Bookmark() { return GetBookmark(); }
  void SetBookmark(const TBookmark& Bookmark) { GotoBookmark(Bookmark); }

  // ---- Editing ---------------------------------------------------------------
  void Append();
  void Insert();
  void Edit();
  void Post();
  void Cancel();
  void Delete();
  void CheckBrowseMode();
  void UpdateRecord();
  bool CanModify() { return GetCanModify(); }
  bool Modified() const { return FModified; }

  // ---- Fields -------------------------------------------------------------------
  TFieldDefs& FieldDefs() { return FFieldDefs; }
  int FieldCount() const { return static_cast<int>(FFields.size()); }
  TField* Fields(int Index) const { return FFields.at(static_cast<std::size_t>(Index)); }
  TField* FindField(const String& FieldName) const;
  // As FindField; raises EDatabaseError "Field 'Name' not found".
  TField* FieldByName(const String& FieldName) const;
  bool DefaultFields() const { return FDefaultFields; }
  int CalcFieldsSize() const { return FCalcFieldsSize; }
  bool AutoCalcFields() const { return FAutoCalcFields; }
  void SetAutoCalcFields(bool value) { FAutoCalcFields = value; }

  // ---- Filtering ------------------------------------------------------------------
  const String& Filter() const { return FFilterText; }
  void SetFilter(const String& value);
  bool Filtered() const { return FFiltered; }
  // On an open dataset, the records are read again from the first.
  void SetFiltered(bool value);

  // ---- Controls ------------------------------------------------------------------
  void DisableControls();
  // At the last EnableControls the links hear once of what changed.
  void EnableControls();
  bool ControlsDisabled() const { return FDisableCount != 0; }
  // Tells the data sources (and, through them, the links) of the event.
  virtual void DataEvent(TDataEvent Event, const TField* Info);

  // ---- Framework operations a descendant overrides ------------------------------
  virtual bool GetFieldData(TField* Field, void* Buffer) = 0;
  virtual void SetFieldData(TField* Field, const void* Buffer) = 0;
  virtual TStream* CreateBlobStream(TField* Field, TBlobStreamMode Mode);
  virtual void CloseBlob(TField* Field) {}
  virtual TDataSource* GetDataSource() const { return nullptr; }
  TDataSource* DataSource() const { return GetDataSource(); }
  virtual bool IsSequenced() { return true; }

  // ---- Record buffers, for links ------------------------------------------------
  int BufferCount() const { return FBufferCount; }
  int CurrentRecord() const { return FCurrentRecord; }
  int ActiveRecord() const { return FActiveRecord; }
  int BufferRecordCount() const { return FRecordCount; }
  PChar ActiveBuffer() const;
  PChar CalcBuffer() const { return FCalcBuffer; }

  TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose, BeforeInsert, AfterInsert,
      BeforeEdit, AfterEdit, BeforePost, AfterPost, BeforeCancel, AfterCancel, BeforeDelete, AfterDelete,
      BeforeScroll, AfterScroll, OnCalcFields, OnNewRecord;
  TDataSetErrorEvent OnDeleteError, OnEditError, OnPostError;
  TFilterRecordEvent OnFilterRecord;

 protected:
  friend class TField;
  friend class TBlobField;
  friend class TDataLink;
  friend class TDataSource;
  friend class TFieldDefs;

  // ---- The record-buffer interface ---------------------------------------------
  virtual PChar AllocRecordBuffer() = 0;
  virtual void FreeRecordBuffer(PChar& Buffer) = 0;
  virtual void GetBookmarkData(PChar Buffer, void* Data) = 0;
  virtual TBookmarkFlag GetBookmarkFlag(PChar Buffer) = 0;
  virtual void SetBookmarkData(PChar Buffer, const void* Data) = 0;
  virtual void SetBookmarkFlag(PChar Buffer, TBookmarkFlag Value) = 0;
  virtual TGetResult GetRecord(PChar Buffer, TGetMode GetMode, bool DoCheck) = 0;
  virtual int GetRecordSize() = 0;
  virtual void InternalAddRecord(PChar Buffer, bool Append) = 0;
  virtual void InternalClose() = 0;
  virtual void InternalDelete() = 0;
  virtual void InternalFirst() = 0;
  virtual void InternalGotoBookmark(const void* Bookmark) = 0;
  virtual void InternalHandleException() = 0;
  virtual void InternalInitFieldDefs() = 0;
  virtual void InternalInitRecord(PChar Buffer) = 0;
  virtual void InternalLast() = 0;
  virtual void InternalOpen() = 0;
  virtual void InternalPost() = 0;
  virtual void InternalSetToRecord(PChar Buffer) = 0;
  virtual bool IsCursorOpen() = 0;
  virtual void InternalEdit() {}
  virtual void InternalInsert() {}
  virtual void InternalCancel() {}
  virtual void InternalRefresh() {}

  virtual bool GetCanModify() { return true; }
  virtual int GetRecordCount() { return -1; }
  virtual int GetRecNo() { return -1; }
  virtual void DoSetRecNo(int Value) {}
  virtual bool FindRecord(bool Restart, bool GoForward) { return false; }

  // The before/after notifications; descendants that must act at one of
  // them (a snapshot before an edit) override and call these.
  virtual void DoBeforeEdit() { Fire(BeforeEdit); }
  virtual void DoBeforeDelete() { Fire(BeforeDelete); }
  virtual void DoOnCalcFields() { Fire(OnCalcFields); }

  // ---- Helpers for descendants ---------------------------------------------------
  void SetBookmarkSize(int value) { FBookmarkSize = value; }
  // Switches to a state for a moment (no notification); RestoreState goes
  // back. Used to compute calculated fields and to filter.
  TDataSetState SetTempState(TDataSetState Value);
  void RestoreState(TDataSetState Value);
  void SetState(TDataSetState Value);
  void CheckActive() const;
  void CheckInactive() const;
  void SetFound(bool Value) { FFound = Value; }
  // Positions the descendant's cursor on the active record.
  void UpdateCursorPos();
  // Forgets which buffer the descendant's cursor is on.
  void CursorPosChanged() { FCurrentRecord = -1; }
  // Computes the calculated fields of Buffer (state dsCalcFields).
  void GetCalcFields(PChar Buffer);
  virtual void ClearCalcFields(PChar Buffer) {}
  void CreateFields();
  void DestroyFields();
  void BindFields(bool Binding);
  void InitRecord(PChar Buffer);
  // Closes the dataset from a destructor: errors are handed to
  // InternalHandleException's caller-free path and never leave it.
  void CloseForDestruction() noexcept;
  // Runs an operation; an EDatabaseError it raises goes to the error event,
  // whose action fails (re-raises), aborts silently or runs it again.
  void CheckOperation(const std::function<void()>& Operation, const TDataSetErrorEvent& ErrorEvent);
  void Fire(const TDataSetNotifyEvent& Event) {
    if (Event) Event(this);
  }

 private:
  friend class TDataSourceAccess;
  void AddField(TField* Field);
  void RemoveField(TField* Field);
  void AddDataSource(TDataSource* Source);
  void RemoveDataSource(TDataSource* Source);
  void OpenCursor();
  void CloseCursor();
  void UpdateBufferCount();
  void SetBufferCount(int Value);
  void FreeBuffers();
  void ClearBuffers();
  void ActivateBuffers();
  void SetCurrentRecord(int Index);
  bool GetNextRecord();
  bool GetPriorRecord();
  int GetNextRecords();
  int GetPriorRecords();
  void MoveBuffer(int CurIndex, int NewIndex);
  void BeginInsertAppend();
  void EndInsertAppend();
  void DoAfterScrollIfAny();

  TDataSetState FState = dsInactive;
  bool FBOF = true;
  bool FEOF = true;
  bool FFound = false;
  bool FModified = false;
  bool FDefaultFields = false;
  bool FAutoCalcFields = true;
  bool FFiltered = false;
  bool FStreamedActive = false;
  bool FOpening = false;
  String FFilterText;
  int FBookmarkSize = 0;
  int FCalcFieldsSize = 0;
  int FBufferCount = 0;
  int FRecordCount = 0;
  int FActiveRecord = 0;
  int FCurrentRecord = -1;
  int FDisableCount = 0;
  bool FPendingChange = false;  // something changed while controls were disabled
  std::vector<PChar> FBuffers;  // FBufferCount + 1: the last is the work buffer
  PChar FCalcBuffer = nullptr;
  TFieldDefs FFieldDefs{this};
  std::vector<TField*> FFields;
  std::vector<TDataSource*> FDataSources;
};

// The field class of a field type: a new field of it owned by Owner, or
// null for a type that has no field class.
TField* CreateFieldOfType(TFieldType DataType, TComponent* Owner);

// DatabaseErrorFmt naming the component, as DatabaseError does.
[[noreturn]] void DatabaseErrorFmt(std::string_view Format, std::initializer_list<String> Args,
                                   const TComponent* Component);
