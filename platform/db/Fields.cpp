// Fields and field definitions: each field class reads its native bytes
// through the dataset's GetFieldData and writes them through SetFieldData,
// and converts between them and text, numbers, dates and variants.
#include <cmath>
#include <cstring>
#include <limits>

#include "DB.h"

// ---------------------------------------------------------------------------
// Field definitions

TFieldDef::TFieldDef(TFieldDefs* Owner, const String& Name, TFieldType DataType, int Size, bool Required,
                     int FieldNo)
    : FOwner(Owner), FName(Name), FDataType(DataType), FSize(Size), FRequired(Required), FFieldNo(FieldNo) {}

// Builds a field of this definition's type and copies name, size and required flag onto it.
// SetDataSet comes last, so the field joins its dataset's list with those already set, and that
// dataset must then be inactive.
TField* TFieldDef::CreateField(TComponent* Owner) const {
  TField* field = CreateFieldOfType(FDataType, Owner);
  if (!field) DatabaseError("Field '" + FName + "' is of an unknown type", FOwner->DataSet());
  field->SetFieldName(FName);
  field->SetSize(FSize);
  field->SetRequired(FRequired);
  field->SetDataSet(FOwner->DataSet());
  return field;
}

TFieldDef* TFieldDefs::Add(const String& Name, TFieldType DataType, int Size, bool Required, int FieldNo) {
  // A FieldNo of zero or below numbers the definition by position: with three definitions already
  // present it becomes 4. A positive number is kept even if another definition already uses it.
  const int number = FieldNo > 0 ? FieldNo : Count() + 1;
  // The collection owns each definition through unique_ptr; the returned raw pointer stays valid
  // while the entry remains in FItems.
  FItems.push_back(std::make_unique<TFieldDef>(this, Name, DataType, Size, Required, number));
  return FItems.back().get();
}

// Names are compared case-insensitively with SameText, and the first match wins when names repeat.
int TFieldDefs::IndexOf(const String& Name) const {
  for (int i = 0; i < Count(); ++i)
    if (SameText(FItems[static_cast<std::size_t>(i)]->Name(), Name)) return i;
  return -1;
}

TFieldDef* TFieldDefs::Find(const String& Name) const {
  const int index = IndexOf(Name);
  return index < 0 ? nullptr : Items(index);
}

// Without a dataset there is nothing to read definitions from, so the call does nothing.
void TFieldDefs::Update() {
  if (FDataSet) FDataSet->InternalInitFieldDefs();
}

// Several types share one class: ftAutoInc becomes a plain integer field, ftGraphic and
// ftTypedBinary blob fields, ftFmtMemo a memo field. Any other type gives nullptr, which
// CreateField reports as unknown.
TField* CreateFieldOfType(TFieldType DataType, TComponent* Owner) {
  switch (DataType) {
    case ftString: return new TStringField(Owner);
    case ftSmallint: return new TSmallintField(Owner);
    case ftInteger:
    case ftAutoInc: return new TIntegerField(Owner);
    case ftBoolean: return new TBooleanField(Owner);
    case ftFloat: return new TFloatField(Owner);
    case ftCurrency: return new TCurrencyField(Owner);
    case ftDateTime: return new TDateTimeField(Owner);
    case ftVarBytes: return new TVarBytesField(Owner);
    case ftBlob:
    case ftGraphic:
    case ftTypedBinary: return new TBlobField(Owner);
    case ftMemo:
    case ftFmtMemo: return new TMemoField(Owner);
    default: return nullptr;
  }
}

// ---------------------------------------------------------------------------
// TField

TField::TField(TComponent* AOwner) : TComponent(AOwner) {}

// Unlinks the field so the dataset's field list keeps no pointer to it after destruction.
TField::~TField() {
  if (FDataSet) FDataSet->RemoveField(this);
}

// Assigning the same dataset again does nothing. Otherwise both the old and the new dataset must
// pass CheckInactive before either field list changes.
void TField::SetDataSet(TDataSet* value) {
  if (value == FDataSet) return;
  if (FDataSet) {
    FDataSet->CheckInactive();
    FDataSet->RemoveField(this);
  }
  if (value) value->CheckInactive();
  FDataSet = value;
  if (FDataSet) FDataSet->AddField(this);
}

// Position in the dataset's field list, found by linear search; -1 when the field has no dataset
// or is not listed.
int TField::Index() const {
  if (!FDataSet) return -1;
  for (int i = 0; i < FDataSet->FieldCount(); ++i)
    if (FDataSet->Fields(i) == this) return i;
  return -1;
}

bool TField::CanModify() const {
  // A field of any kind but fkData can be modified whenever it is not read-only and has a dataset,
  // whatever the dataset's own CanModify says.
  return !FReadOnly && FDataSet && (FFieldKind != fkData || FDataSet->CanModify());
}

// GetFieldData's result tells whether the field holds a value; the typed readers below treat false
// as null and keep their default.
bool TField::GetData(void* Buffer) const {
  if (!FDataSet) DatabaseError("Field '" + DisplayName() + "' has no dataset");
  return FDataSet->GetFieldData(const_cast<TField*>(this), Buffer);
}

// Writes are allowed only while the dataset is editing, inserting, setting a key or filtering. In
// dsCalcFields only non-data fields may be written, and there the read-only flag is not consulted.
void TField::CheckWritable() const {
  if (!FDataSet) DatabaseError("Field '" + DisplayName() + "' has no dataset");
  const TDataSetState state = FDataSet->State();
  if (state == dsCalcFields) {
    if (FFieldKind == fkData) DatabaseErrorFmt(dbtext::FieldReadOnly, {DisplayName()}, FDataSet);
    return;
  }
  if (state != dsEdit && state != dsInsert && state != dsSetKey && state != dsFilter)
    DatabaseError(dbtext::NotEditing, FDataSet);
  if (FReadOnly) DatabaseErrorFmt(dbtext::FieldReadOnly, {DisplayName()}, FDataSet);
}

// OnChange runs only after SetFieldData has returned, so a handler reads the new value.
void TField::SetData(const void* Buffer) {
  CheckWritable();
  FDataSet->SetFieldData(this, Buffer);
  if (OnChange) OnChange(this);
}

void TField::ConvertError(const char* what) const {
  throw EConvertError("Field '" + DisplayName() + "' cannot be read or written as " + what);
}

// The base class converts nothing: each typed getter and setter raises EConvertError through
// ConvertError unless a subclass overrides it.
std::int64_t TField::AsInt64() const { ConvertError("an integer"); }
// Narrows the 64-bit value and refuses anything outside int, so a float field holding 3e9 fails
// here although its AsInt64 succeeds.
int TField::AsInteger() const {
  const std::int64_t value = AsInt64();
  if (value < INT32_MIN || value > INT32_MAX) ConvertError("an integer");
  return static_cast<int>(value);
}
void TField::SetAsInteger(int value) { ConvertError("an integer"); }
double TField::AsFloat() const { ConvertError("a float"); }
void TField::SetAsFloat(double value) { ConvertError("a float"); }
bool TField::AsBoolean() const { ConvertError("a boolean"); }
void TField::SetAsBoolean(bool value) { ConvertError("a boolean"); }
TDateTime TField::AsDateTime() const { ConvertError("a date and time"); }
void TField::SetAsDateTime(TDateTime value) { ConvertError("a date and time"); }
// By default the variant carries the text form, so a field without its own override shows its
// value as a string.
Variant TField::AsVariant() const { return IsNull() ? Variant::Null() : Variant(AsString()); }

// Null and empty variants clear the field; any other variant goes to the typed setter matching its
// type, and that setter decides whether the field accepts it.
void TField::SetAsVariant(const Variant& value) {
  if (value.IsNull() || value.IsEmpty()) {
    Clear();
    return;
  }
  switch (value.VarType()) {
    case varInteger: SetAsInteger(value.AsInteger()); break;
    case varDouble:
    case varCurrency: SetAsFloat(value.AsFloat()); break;
    case varDate: SetAsDateTime(value.AsDateTime()); break;
    case varBoolean: SetAsBoolean(value.AsBoolean()); break;
    default: SetAsString(value.AsString()); break;
  }
}

// ---------------------------------------------------------------------------
// TStringField

TStringField::TStringField(TComponent* AOwner) : TField(AOwner) {
  // The field holds 20 characters until a definition sets another size.
  SetDataType(ftString);
  SetSize(20);
}

// Reads into the stack buffer when DataSize plus a terminator fits in 256 bytes, else into a heap
// vector. The byte after the data is zeroed first, so strnlen stops at the first NUL or at
// DataSize. A null field gives empty text.
String TStringField::AsString() const {
  const auto size = static_cast<std::size_t>(DataSize());
  char local[256];
  std::vector<char> large;
  char* buffer = local;
  if (size + 1 > sizeof local) {
    large.resize(size + 1);
    buffer = large.data();
  }
  buffer[size] = '\0';
  if (!GetData(buffer)) return String();
  return String(buffer, strnlen(buffer, size));
}

// The copy length comes from Utf8PrefixLength, limited by Size(). The rest of the DataSize buffer
// stays zero, so shorter text is NUL padded.
void TStringField::SetAsString(const String& value) {
  std::vector<char> buffer(static_cast<std::size_t>(DataSize()), '\0');
  const std::size_t length = Utf8PrefixLength(value, static_cast<std::size_t>(Size()));
  std::memcpy(buffer.data(), value.data(), length);
  SetData(buffer.data());
}

Variant TStringField::AsVariant() const { return IsNull() ? Variant::Null() : Variant(AsString()); }

// ---------------------------------------------------------------------------
// Integers

TIntegerField::TIntegerField(TComponent* AOwner) : TField(AOwner) { SetDataType(ftInteger); }

// Narrows the accepted range to 16-bit limits; SetAsInteger checks FMin and FMax before writing.
TSmallintField::TSmallintField(TComponent* AOwner) : TIntegerField(AOwner) {
  SetDataType(ftSmallint);
  FMin = INT16_MIN;
  FMax = INT16_MAX;
}

namespace {
// The value of a 2- or 4-byte integer field; false when it holds none. The
// text forms below read a value once, not once to learn it is there and
// again to take it.
bool ReadInteger(const TField& field, std::int64_t& value) {
  // DataSize picks the width: 2 bytes are read as int16, any other size as int32. Widening to
  // int64 keeps the sign.
  if (field.DataSize() == 2) {
    std::int16_t v = 0;
    if (!field.GetData(&v)) return false;
    value = v;
    return true;
  }
  std::int32_t v = 0;
  if (!field.GetData(&v)) return false;
  value = v;
  return true;
}
}  // namespace

// A null integer reads as 0 here, while AsString gives empty text for it.
std::int64_t TIntegerField::AsInt64() const {
  std::int64_t value = 0;
  return ReadInteger(*this, value) ? value : 0;
}

String TIntegerField::AsString() const {
  std::int64_t value = 0;
  return ReadInteger(*this, value) ? IntToStr(value) : String();
}

void TIntegerField::SetAsInteger(int value) {
  // The range check comes before the write, so 40000 on a smallint field (maximum 32767) raises
  // ERangeError and leaves the record unchanged.
  if (value < FMin || value > FMax)
    throw ERangeError(IntToStr(value) + " is not a valid value for field '" + DisplayName() +
                      "'. The allowed range is " + IntToStr(FMin) + " to " + IntToStr(FMax));
  if (DataSize() == 2) {
    const std::int16_t v = static_cast<std::int16_t>(value);
    SetData(&v);
  } else {
    const std::int32_t v = value;
    SetData(&v);
  }
}

void TIntegerField::SetAsString(const String& value) {
  // Blank or whitespace-only text clears the field. Other text must parse as an int and then
  // passes the same range check.
  if (Trim(value).empty()) {
    Clear();
    return;
  }
  int v = 0;
  if (!TryStrToInt(value, v)) throw EConvertError("'" + value + "' is not a valid integer value");
  SetAsInteger(v);
}

void TIntegerField::SetAsFloat(double value) {
  // Magnitudes of 2^31 and above fail, and so does NaN, because the negated comparison is true for
  // it. llround rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
  if (!(std::fabs(value) < 2147483648.0)) ConvertError("an integer");
  SetAsInteger(static_cast<int>(std::llround(value)));
}

// Tests for null first because AsInt64 would turn a null into 0.
Variant TIntegerField::AsVariant() const { return IsNull() ? Variant::Null() : Variant(AsInt64()); }

// ---------------------------------------------------------------------------
// TBooleanField

TBooleanField::TBooleanField(TComponent* AOwner) : TField(AOwner) { SetDataType(ftBoolean); }

// The value is stored as a 16-bit word: any nonzero word reads as true, and a null reads as false.
bool TBooleanField::AsBoolean() const {
  std::int16_t value = 0;
  return GetData(&value) && value != 0;
}

void TBooleanField::SetAsBoolean(bool value) {
  const std::int16_t v = value ? 1 : 0;
  SetData(&v);
}

String TBooleanField::AsString() const {
  std::int16_t value = 0;
  if (!GetData(&value)) return String();
  return value != 0 ? "True" : "False";
}

// After trimming, blank text clears the field. True/T/Yes/Y and False/F/No/N match in any case, as
// do exactly "1" and "0": " yes " becomes true, while "2" is reported as NotABoolean.
void TBooleanField::SetAsString(const String& value) {
  const String t = Trim(value);
  if (t.empty()) {
    Clear();
  } else if (SameText(t, "True") || SameText(t, "T") || SameText(t, "Yes") || SameText(t, "Y") || t == "1") {
    SetAsBoolean(true);
  } else if (SameText(t, "False") || SameText(t, "F") || SameText(t, "No") || SameText(t, "N") || t == "0") {
    SetAsBoolean(false);
  } else {
    DatabaseErrorFmt(dbtext::NotABoolean, {value}, DataSet());
  }
}

Variant TBooleanField::AsVariant() const { return IsNull() ? Variant::Null() : Variant(AsBoolean()); }

// ---------------------------------------------------------------------------
// Floats

TFloatField::TFloatField(TComponent* AOwner) : TField(AOwner) { SetDataType(ftFloat); }

// Only the data type and FCurrency differ from a float field; the value is stored as the same
// double.
TCurrencyField::TCurrencyField(TComponent* AOwner) : TFloatField(AOwner) {
  SetDataType(ftCurrency);
  FCurrency = true;
}

// A null field reads as 0.
double TFloatField::AsFloat() const {
  double value = 0;
  return GetData(&value) ? value : 0;
}

void TFloatField::SetAsFloat(double value) { SetData(&value); }

// Refuses NaN and magnitudes of 9.2e18 and above before rounding; 1.5 gives 2.
std::int64_t TFloatField::AsInt64() const {
  const double value = AsFloat();
  if (!(std::fabs(value) < 9.2e18)) ConvertError("an integer");
  return std::llround(value);
}

String TFloatField::AsString() const {
  double value = 0;
  return GetData(&value) ? FloatToStr(value) : String();
}

void TFloatField::SetAsString(const String& value) {
  if (Trim(value).empty())
    Clear();
  else
    SetAsFloat(StrToFloat(value));
}

// Only the parser differs from TFloatField: StrToCurr's result is still stored as a double.
void TCurrencyField::SetAsString(const String& value) {
  if (Trim(value).empty())
    Clear();
  else
    SetAsFloat(StrToCurr(value));
}

Variant TFloatField::AsVariant() const { return IsNull() ? Variant::Null() : Variant(AsFloat()); }
// Holds the same double as a float field, but the variant is marked as currency.
Variant TCurrencyField::AsVariant() const { return IsNull() ? Variant::Null() : Variant::FromCurrency(AsFloat()); }

// ---------------------------------------------------------------------------
// TDateTimeField

TDateTimeField::TDateTimeField(TComponent* AOwner) : TField(AOwner) { SetDataType(ftDateTime); }

// The stored form is a double count of milliseconds; a null field gives TDateTime 0.
TDateTime TDateTimeField::AsDateTime() const {
  double msecs = 0;
  return GetData(&msecs) ? MSecsToDateTime(msecs) : 0;
}

void TDateTimeField::SetAsDateTime(TDateTime value) {
  // Rounds to a whole millisecond, so any part below a millisecond is lost on write.
  const double msecs = std::round(DateTimeToMSecs(value));
  SetData(&msecs);
}

String TDateTimeField::AsString() const {
  double msecs = 0;
  return GetData(&msecs) ? DateTimeToStr(MSecsToDateTime(msecs)) : String();
}

void TDateTimeField::SetAsString(const String& value) {
  if (Trim(value).empty())
    Clear();
  else
    SetAsDateTime(StrToDateTime(value));
}

Variant TDateTimeField::AsVariant() const {
  return IsNull() ? Variant::Null() : Variant::FromDateTime(AsDateTime());
}

// ---------------------------------------------------------------------------
// TVarBytesField

TVarBytesField::TVarBytesField(TComponent* AOwner) : TField(AOwner) {
  SetDataType(ftVarBytes);
  // Size counts payload bytes only; the stored form puts a 2-byte length before them.
  SetSize(16);
}

String TVarBytesField::AsString() const {
  std::vector<char> buffer(static_cast<std::size_t>(DataSize()), '\0');
  if (!GetData(buffer.data())) return String();
  std::uint16_t length = 0;
  // The first two bytes hold the length in host byte order. It is capped at Size(), so a stored
  // length of 100 with Size 16 returns 16 bytes, and embedded NULs are kept.
  std::memcpy(&length, buffer.data(), 2);
  length = static_cast<std::uint16_t>(std::min<int>(length, Size()));
  return String(buffer.data() + 2, length);
}

void TVarBytesField::SetAsString(const String& value) {
  std::vector<char> buffer(static_cast<std::size_t>(DataSize()), '\0');
  // Text longer than Size() is cut to Size() bytes; the prefix records the cut length and the
  // unused tail stays zero.
  const std::uint16_t length = static_cast<std::uint16_t>(std::min<std::size_t>(value.size(), Size()));
  std::memcpy(buffer.data(), &length, 2);
  std::memcpy(buffer.data() + 2, value.data(), length);
  SetData(buffer.data());
}

// ---------------------------------------------------------------------------
// Blobs

TBlobField::TBlobField(TComponent* AOwner) : TField(AOwner) { SetDataType(ftBlob); }
TMemoField::TMemoField(TComponent* AOwner) : TBlobField(AOwner) { SetDataType(ftMemo); }

// Nothing is written to Stream when the field has no dataset or the dataset creates no blob
// stream.
void TBlobField::SaveToStream(TStream& Stream) const {
  if (!DataSet()) return;
  std::unique_ptr<TStream> blob(DataSet()->CreateBlobStream(const_cast<TBlobField*>(this), bmRead));
  if (blob) Stream.CopyFrom(*blob, 0);
}

void TBlobField::LoadFromStream(TStream& Stream) {
  CheckWritable();
  std::unique_ptr<TStream> blob(DataSet()->CreateBlobStream(this, bmWrite));
  if (!blob) ConvertError("a blob");
  // Rewinds the source so the whole of it is copied, whatever its position.
  Stream.SetPosition(0);
  blob->CopyFrom(Stream, 0);
}

String TBlobField::AsString() const {
  TMemoryStream stream;
  SaveToStream(stream);
  const auto* bytes = static_cast<const char*>(stream.Memory());
  // An empty blob leaves the memory stream without storage, which gives empty text.
  return bytes ? String(bytes, static_cast<std::size_t>(stream.Size())) : String();
}

void TBlobField::SetAsString(const String& value) {
  TMemoryStream stream;
  stream.Write(value.data(), static_cast<std::int64_t>(value.size()));
  LoadFromStream(stream);
}

// A blob with no value gives an empty-string variant, not Null.
Variant TBlobField::AsVariant() const { return Variant(AsString()); }

void TBlobField::SetModified(bool value) {
  FModified = value;
  // Setting the flag also marks the dataset modified; clearing it leaves the dataset's flag as it
  // is.
  if (value && DataSet()) DataSet()->FModified = true;
}
