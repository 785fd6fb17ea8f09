// Parameters of SQL statements and the reading of named placeholders out of
// a statement's text (TParams::ParseSQL).
#include "DB.h"

TParam::TParam(TParams* Owner, const String& Name, TParamType ParamType)
    : FOwner(Owner), FName(Name), FParamType(ParamType) {}

void TParam::SetValue(const Variant& value) {
  FValue = value;
  // Only the first value sets the data type, and only for the variant types listed; later values
  // of other types keep it. Unlisted types leave ftUnknown.
  if (FDataType != ftUnknown) return;
  switch (value.VarType()) {
    case varInteger: FDataType = ftInteger; break;
    case varDouble: FDataType = ftFloat; break;
    case varCurrency: FDataType = ftCurrency; break;
    case varDate: FDataType = ftDateTime; break;
    case varBoolean: FDataType = ftBoolean; break;
    case varString: FDataType = ftString; break;
    default: break;
  }
}

// Each typed setter follows the same rule: it sets the data type only while it is still ftUnknown.
void TParam::SetAsString(const String& value) {
  if (FDataType == ftUnknown) FDataType = ftString;
  FValue = value;
}
void TParam::SetAsInteger(int value) {
  if (FDataType == ftUnknown) FDataType = ftInteger;
  FValue = value;
}
void TParam::SetAsFloat(double value) {
  if (FDataType == ftUnknown) FDataType = ftFloat;
  FValue = value;
}
void TParam::SetAsBoolean(bool value) {
  if (FDataType == ftUnknown) FDataType = ftBoolean;
  FValue = value;
}
void TParam::SetAsDateTime(TDateTime value) {
  if (FDataType == ftUnknown) FDataType = ftDateTime;
  FValue = Variant::FromDateTime(value);
}

TParam* TParams::CreateParam(TFieldType DataType, const String& Name, TParamType ParamType) {
  // Duplicate names are allowed; FindParam and ParamByName return the first.
  FItems.push_back(std::make_unique<TParam>(this, Name, ParamType));
  FItems.back()->SetDataType(DataType);
  return FItems.back().get();
}

TParam* TParams::FindParam(const String& Name) const {
  for (const auto& param : FItems)
    if (SameText(param->Name(), Name)) return param.get();
  return nullptr;
}

TParam* TParams::ParamByName(const String& Name) const {
  TParam* param = FindParam(Name);
  if (!param) DatabaseErrorFmt(dbtext::ParamNotFound, {Name});
  return param;
}

namespace {

// Bytes from 0x80 up count as name characters, so multibyte UTF-8 letters stay inside a name.
bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// The end of a quoted run that starts at `at` with `open`, closed by
// `close`; a doubled closing character is part of the run.
std::size_t QuotedEnd(const String& sql, std::size_t at, char close) {
  // Scanning starts after the opener. For 'it''s' the doubled quote is skipped and the result
  // points just past the last quote. An unclosed run ends at the end of the text.
  std::size_t i = at + 1;
  while (i < sql.size()) {
    if (sql[i] == close) {
      if (i + 1 < sql.size() && sql[i + 1] == close) {
        i += 2;
        continue;
      }
      return i + 1;
    }
    ++i;
  }
  return sql.size();
}

}  // namespace

// Copies SQL, replacing each :name with ?. With DoCreate, each occurrence adds a parameter, so a
// name used twice gives two. Quoted strings and bracketed identifiers are copied unchanged, so
// colons inside them are ignored.
String TParams::ParseSQL(const String& SQL, bool DoCreate) {
  String out;
  out.reserve(SQL.size());
  std::size_t i = 0;
  while (i < SQL.size()) {
    const char c = SQL[i];
    if (c == '\'' || c == '"' || c == '[') {
      const std::size_t end = QuotedEnd(SQL, i, c == '[' ? ']' : c);
      out.append(SQL, i, end - i);
      i = end;
      continue;
    }
    if (c != ':') {
      out += c;
      ++i;
      continue;
    }
    // A double colon is copied whole, so its second colon never starts a name.
    if (i + 1 < SQL.size() && SQL[i + 1] == ':') {
      out += "::";
      i += 2;
      continue;
    }
    String name;
    std::size_t end = i + 1;
    // :"my name" and :[x] give names without their quotes. Doubled closers collapse to one, so
    // :"a""b" names a"b.
    if (end < SQL.size() && (SQL[end] == '"' || SQL[end] == '[')) {
      const char close = SQL[end] == '[' ? ']' : '"';
      const std::size_t quotedEnd = QuotedEnd(SQL, end, close);
      // An unclosed quote fails this check and leaves the name empty.
      if (quotedEnd <= SQL.size() && quotedEnd > end + 1 && SQL[quotedEnd - 1] == close) {
        String inner = SQL.substr(end + 1, quotedEnd - end - 2);
        const String doubled(2, close);
        for (std::size_t at = inner.find(doubled); at != String::npos; at = inner.find(doubled, at + 1))
          inner.erase(at, 1);
        name = inner;
        end = quotedEnd;
      }
    } else {
      while (end < SQL.size() && IsNameChar(SQL[end])) ++end;
      name = SQL.substr(i + 1, end - i - 1);
    }
    // A colon with no name after it is copied as text, and the scan resumes at the next character;
    // a quote there then starts an ordinary quoted run.
    if (name.empty()) {
      out += c;
      ++i;
      continue;
    }
    // Parameters created here are inputs of type ftUnknown until a value sets their type.
    if (DoCreate) CreateParam(ftUnknown, name, ptInput);
    out += '?';
    i = end;
  }
  return out;
}
