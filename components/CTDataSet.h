// TCTDataSet: a dataset of the platform's dataset framework whose rows come
// from a Client-Library cursor on the connection of the TCTLibDatabase named
// by DbName. Every fetched row is kept in a record cache of fixed-size rows
// (one slot and one null byte per field definition); the framework's record
// buffers are filled from the cache, and edits, inserts and deletes change
// the cache only. Rows are fetched one at a time, only when a read reaches
// past the cache, so opening fetches no more rows than the buffers ask for.
//
// Besides its row cursor the dataset runs single statements (ExecuteCommand,
// ExecSQL) and one statement prepared on the server (Prepare, UnPrepare)
// with positional parameters from a TParams list; a descendant (TCTTable)
// sets the SELECT in FSQL and the statement text and parameters.
//
// TCTDataLink is the master link behind the DataSource property: the
// master's opening and moving prepare the statement and reopen this dataset,
// the master's closing closes it.
//
// Used on the user-interface thread only. Relies on the framework (DB.h),
// TCTLibDatabase, the message reporting of CTLibErrorHandling, libct/libcs
// and the monitor feed.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "CTDataSetCache.h"
#include "CTLibQuery.h"
#include "CTlib_Components.h"
#include "Classes.h"
#include "DB.h"
#include "Graphics.h"
#include "Libcs.h"
#include "libct.h"

class TCTDataSet;
class TCTQueryDataLink;
class TCTBlob;

enum TSortDirection { sdASC, sdDESC };

// The record information after the data area of a record buffer.
#pragma pack(push, 1)
struct TCTRecInfo {
  std::int32_t Bookmark;
  std::uint8_t BookmarkFlag;
};
#pragma pack(pop)

// Shows the SQL-wait cursor for its lifetime; the previous cursor comes
// back on every path.
class TSQLWaitCursor {
 public:
  TSQLWaitCursor();
  ~TSQLWaitCursor();
  TSQLWaitCursor(const TSQLWaitCursor&) = delete;
  TSQLWaitCursor& operator=(const TSQLWaitCursor&) = delete;

 private:
  TCursor FSaved;
};

// The clock the time tag of cursor names reads: hour, minute, second and
// millisecond of now. A test installs its own; null restores the system's.
struct TTimeTagReading {
  int Hour, Minute, Second, Millisecond;
};
void SetTimeTagClock(std::function<TTimeTagReading()> Clock);

class TCTDataLink : public TDataLink {
 public:
  explicit TCTDataLink(TCTDataSet* ADataSet) : FDataSet(ADataSet) {}
  // Clears the dataset's reference to the link.
  ~TCTDataLink() override;

 protected:
  void ActiveChanged() override;
  void CheckBrowseMode() override;
  void RecordChanged(const TField* Field) override;

 private:
  friend class TCTDataSet;
  TCTDataSet* FDataSet;
};

class TCTDataSet : public TDataSet {
 public:
  explicit TCTDataSet(TComponent* AOwner);
  // Closes the dataset, leaves DataSetList and releases what it made.
  ~TCTDataSet() override;
  void SetName(const String& NewName) override;

  // ---- Published properties ------------------------------------------------
  const CTObjectname& DbName() const { return FDbName; }
  // Keeps the first 30 characters, untrimmed.
  void SetDbName(const CTObjectname& value) { FDbName = value; }
  TMsgDialogs MsgDialogs() const { return FMsgDialogs; }
  void SetMsgDialogs(TMsgDialogs value);
  TShowDbMessages ShowDbMessages() const { return FShowDbMessages; }
  void SetShowDbMessages(TShowDbMessages value);
  bool Monitor() const { return FMonitor; }
  void SetMonitor(bool value) { FMonitor = value; }
  bool TypeErrCont() const { return FTypeErrCont; }
  void SetTypeErrCont(bool value) { FTypeErrCont = value; }
  bool TypeErrShow() const { return FTypeErrShow; }
  void SetTypeErrShow(bool value) { FTypeErrShow = value; }
  bool ReadOnly() const { return FReadOnly; }
  // Requires the dataset to be closed.
  void SetReadOnly(bool value);
  const AboutString& About() const { return FAbout; }
  void SetAbout(const AboutString& value) { FAbout = value; }
  // The master data source; refuses one whose chain of masters leads back
  // here ("Circular datalinks are not allowed").
  TDataSource* GetDataSource() const override;
  void SetDataSource(TDataSource* value);

  TOnDbErrorEvent OnDbError;
  TAfterDbErrorEvent AfterDbError;
  TOnDbMessageEvent OnDbMessage;
  TAfterDbMessageEvent AfterDbMessage;

  // ---- Results of message reporting -----------------------------------------
  const String& ErrorText() const { return FErrorText; }
  void SetErrorText(const String& value) { FErrorText = value; }
  const String& MessageText() const { return FMessageText; }
  void SetMessageText(const String& value) { FMessageText = value; }
  const CS_SERVERMSG& ServerMsg() const { return FServerMsg; }
  void SetServerMsg(const CS_SERVERMSG& value) { FServerMsg = value; }
  void ClearServerMsg() { FServerMsg = CS_SERVERMSG{}; }

  // ---- Statements ----------------------------------------------------------------
  virtual TParam* ParamByName(const String& Name);
  virtual void Prepare();
  virtual void UnPrepare();
  virtual void ExecSQL();
  virtual void RefreshDetail();
  bool Prepared() const { return FPrepared; }
  int RowsAffected() const { return FRowsAffected; }
  // Runs one statement (the prepared one, when there is one): 1 on success,
  // RowsAffected the server's count.
  int ExecuteCommand(const String& SQL, int& RowsAffected);
  // Whether the last ExecuteCommand had a row count from the server (none
  // under the server's nocount switch).
  bool RowCountReported() const { return FRowCountReported; }
  void MasterChanged();
  void MasterDisabled();

  // ---- The framework's answers -----------------------------------------------------
  bool GetFieldData(TField* Field, void* Buffer) override;
  void SetFieldData(TField* Field, const void* Buffer) override;
  TStream* CreateBlobStream(TField* Field, TBlobStreamMode Mode) override;
  void CloseBlob(TField* Field) override {}
  bool IsSequenced() override { return false; }

  // ---- Accessors over the described columns ----------------------------------------
  String GetColumnName(std::uint8_t Index) const;
  int GetColumnMaxLength(std::uint8_t Index) const;
  String GetColumnTypeName(std::uint8_t Index) const;
  TCTColumnStatus GetColumnStatusSet(std::uint8_t Index) const;
  TFieldType GetColumnFieldType(std::uint8_t Index) const;
  int ColumnDisplayLength(std::uint8_t Index) const;
  static String DataTypeName(int DataType);
  static TFieldType DataTypeToFieldType(int DataType);
  int BoundCount() const { return FBoundCount; }
  const String& CursorName() const { return FCursorName; }
  const String& ColumnList() const { return FColumnList; }
  // Rows held in the cache, bytes of one cached row, and the bytes the
  // cache has taken from the heap.
  int FetchedCount() const { return FFetchedCount; }
  int RecordSize() const { return FRecordSize; }
  std::int64_t CacheBytes() const { return FRecords.AllocatedBytes(); }
  // Hour, minute, second and millisecond of the time tag's clock, run
  // together; a tag equal to the last one issued gets "_" and a sequence
  // number, so that two cursors named within one millisecond differ.
  static String TimeTag();

  // The snapshot's value of a data field as text (empty for NULL) and as
  // its exact value (Null for NULL), for the writes of a descendant.
  void GetOldFieldText(TField* Field, String& Text);
  Variant GetOldFieldValue(TField* Field);

  // True when Buffer is the active record buffer the state addresses.
  bool GetActiveRecBuf(PChar& RecBuf);
  // The place of field definition N (1-based) in a cached row, and its width.
  int FieldOffset(int N) const;
  int FieldDataSize(int N) const;
  // The blob value of Field in the buffer's side area (never cached).
  std::unique_ptr<TCTBlob>* BlobSlot(PChar Buffer, TField* Field);

 protected:
  friend class TCTDataLink;
  friend class TCTQueryDataLink;

  // ---- Framework operations ---------------------------------------------------------
  TGetResult GetRecord(PChar Buffer, TGetMode GetMode, bool DoCheck) override;
  bool GetCanModify() override;
  int GetRecordCount() override;
  int GetRecNo() override;
  void DoSetRecNo(int Value) override;
  PChar AllocRecordBuffer() override;
  void FreeRecordBuffer(PChar& Buffer) override;
  void GetBookmarkData(PChar Buffer, void* Data) override;
  TBookmarkFlag GetBookmarkFlag(PChar Buffer) override;
  void SetBookmarkData(PChar Buffer, const void* Data) override;
  void SetBookmarkFlag(PChar Buffer, TBookmarkFlag Value) override;
  int GetRecordSize() override { return FRecordSize; }
  void InternalAddRecord(PChar Buffer, bool Append) override;
  void InternalClose() override;
  void InternalDelete() override;
  void InternalFirst() override { FCurrentIndex = -1; }
  void InternalGotoBookmark(const void* Bookmark) override;
  void InternalHandleException() override;
  void InternalInitFieldDefs() override;
  void InternalInitRecord(PChar Buffer) override;
  void InternalLast() override;
  void InternalOpen() override;
  void InternalPost() override;
  void InternalSetToRecord(PChar Buffer) override;
  bool IsCursorOpen() override { return FCursorOpen; }
  bool FindRecord(bool Restart, bool GoForward) override;
  void ClearCalcFields(PChar Buffer) override { ClearCalcArea(Buffer); }
  void DoBeforeEdit() override;
  void DoBeforeDelete() override;

  // ---- The cache ----------------------------------------------------------------------
  virtual void ReadCachedRecord(PChar Buffer, int Index);
  virtual void WriteCachedRecord(PChar Buffer, int Index);
  virtual void AppendCachedRecord(PChar Buffer);
  virtual void InsertCachedRecord(int Index, PChar Buffer);
  virtual bool FilterRecord(PChar Buffer);
  virtual void SaveOldRecordForEdit();
  virtual void SaveOldRecordForDelete();
  std::int64_t RecordOffset(int N) const { return static_cast<std::int64_t>(N) * FRecordSize; }
  void InitRecordLayout();
  bool FieldIsNull(int FieldNo);
  void ClearCalcArea(PChar Buffer);

  // ---- Cursors and fetching --------------------------------------------------------------
  virtual void OpenResultCursor(const String& SortWord);
  virtual void ObtainColumns(const String& SQL);
  void BuildFieldDefs();
  int OpenCursorCommand(CS_COMMAND* Cmd, const String& CursorName, const String& SQL);
  void DescribeAndBindColumns(CS_COMMAND* Cmd, bool NativeBind, ColData& Columns, RecData& Binds, int& Count);
  bool CheckColumnType(int DataType, const CTObjectname& Name);
  void AllocCommand(CS_COMMAND*& Cmd);
  void AttachDatabaseHandles();
  int FetchRow(CS_COMMAND* Cmd, std::int16_t Mode);
  int FetchUpTo(int Index);
  void StoreFetchedRow();
  TDateTime TextToDateTime(CS_COMMAND* Cmd, int Column, const String& Text);
  // A bound value converted by cs_convert into a new buffer of the caller's.
  std::vector<char> ConvertColumnValue(CS_COMMAND* Cmd, int Column, const void* Data, int DataType);
  std::vector<char> FloatToServerText(CS_COMMAND* Cmd, int Column, double Value);
  int ColumnIndexOfField(const TField* Field) const;
  // The server's column number (as ct_describe takes it) of bound column
  // Bound of FColumns.
  int ServerColumnOf(int Bound) const;
  TCTCursorStatus GetCursorStatus(CS_COMMAND* Cmd);
  void GetCursorName(CS_COMMAND* Cmd, String& Name);
  void CloseCommand(CS_COMMAND*& Cmd);
  void DeallocCursor(CS_COMMAND* Cmd);
  void CancelCommand(CS_COMMAND* Cmd);
  static void FreeColumnBinds(RecData& Binds, int Count);
  void MonitorTrace(const String& Text);
  void Report();
  void BindParams(CS_COMMAND* Cmd);
  void FetchReturnStatus(CS_COMMAND* Cmd, bool AbortOnNegative);
  void FetchReturnParams(CS_COMMAND* Cmd);

  // ---- State --------------------------------------------------------------------------------
  TStringList FSQL;
  TRecordCacheStream FRecords;
  TMemoryStream FOldRecord;
  int FRecordSize = 0;
  int FRecInfoOfs = 0;
  int FCalcFieldsOfs = 0;
  int FRecBufSize = 0;
  int FFetchedCount = 0;
  int FKnownCount = 0;
  int FCurrentIndex = -1;
  bool FCursorOpen = false;
  bool FMoreRows = false;
  PChar FFilterBuffer = nullptr;
  int FFetchRows = 10;
  TSortDirection FSortDirection = sdASC;

  CS_CONNECTION* FConnection = nullptr;
  CS_CONTEXT* FContext = nullptr;
  CS_COMMAND* FRowCommand = nullptr;
  CS_COMMAND* FColumnCommand = nullptr;
  ColData FColumns;
  RecData FBinds;
  int FBoundCount = 0;
  int FColumnCount = 0;
  String FColumnList;
  String FCursorName;
  CS_INT FResultType = 0;
  CS_RETCODE FRetCode = 0;
  CS_RETCODE FFetchRetCode = 0;
  CTObjectname FDatabaseName;

  String FStatementText;
  std::unique_ptr<TParams> FParams;
  String FPrepId;
  bool FPrepared = false;
  CS_COMMAND* FPrepareCommand = nullptr;
  CS_COMMAND* FExecCommand = nullptr;
  int FRowsAffected = 0;
  bool FRowCountReported = false;
  ColData FStatusColumns;
  RecData FStatusBinds;
  CS_DATAFMT FParamFmt{};

  std::unique_ptr<TCTDataLink> FDataLink;
  std::unique_ptr<TCTQueryDataLink> FQueryDataLink;

 private:
  // How StoreFetchedRow moves each bound column into its slot.
  enum TStoreKind {
    skNone, skString, skTinyint, skSmallint, skInteger, skBit, skFloat, skReal, skConvertFloat, skDateTime,
    skConvertDateTime
  };
  void PlanStore();
  TGetResult MoveCursor(TGetMode GetMode);
  void TakeSnapshot();
  void RebuildWithout(int Index);
  void CloseRowCursor();
  // The results after the row cursor's last row, whose messages then wait
  // in the connection's queue for the report.
  void ReadRemainingResults(CS_COMMAND* Cmd);
  // Raises the failure that ended the rows early, if one did.
  void RaiseFetchFailure();
  // The one-row fetch of an insert or a delete.
  void PrefetchOneRow();

  CTObjectname FDbName;
  TMsgDialogs FMsgDialogs;
  TShowDbMessages FShowDbMessages;
  bool FMonitor = false;
  bool FTypeErrCont = false;
  bool FTypeErrShow = true;
  bool FReadOnly = false;
  AboutString FAbout;
  String FErrorText;
  String FMessageText;
  CS_SERVERMSG FServerMsg{};
  bool FEnhErr = false;
  bool FEnhMsg = false;
  bool FShowMsg = false;
  bool FShowErr = false;
  CS_SERVERMSG FMsgRecord{};
  CS_CLIENTMSG FClientRecord{};
  std::vector<int> FSlotOffsets, FSlotWidths;  // by field number, from InitRecordLayout
  std::vector<TStoreKind> FStoreKinds;         // by bound column, for the row cursor
  std::vector<CS_INT> FServerColumns;          // by bound column of FColumns: its server column
  std::vector<char> FRowScratch;
  // What the fetch that ended the rows early raised; none while the rows
  // are whole.
  std::exception_ptr FFetchFailure;
  // The blob side area of each record buffer: one slot per field.
  std::map<PChar, std::vector<std::unique_ptr<TCTBlob>>> FBlobs;
};
