// Field conversions, parameters with the reading of named placeholders, and
// the runtime's conversions the framework relies on.
#include <gtest/gtest.h>

#include <cmath>

#include "MemoryDataSet.h"

using dbtest::TMemoryDataSet;

namespace {

TEST(FieldTest, StringFieldCutsOnACharacterBoundary) {
  TMemoryDataSet ds;
  // One row is added before Open so that Edit has a current record to change; Cancel at the end
  // throws the changes away.
  ds.AddRow(1, "x");
  ds.Open();
  ds.Edit();
  TField* name = ds.FieldByName("NAME");
  EXPECT_EQ(name->DataSize(), 11);
  // Ten bytes would end inside the last two-byte character.
  name->SetAsString("abcdefghi\xC3\xA9");
  EXPECT_EQ(name->AsString(), "abcdefghi");
  // An empty text and Clear differ: the empty text stores a value, only Clear makes the field
  // null, and a null field's variant is Null as well.
  name->SetAsString("");
  EXPECT_FALSE(name->IsNull()) << "an empty text is a value";
  name->Clear();
  EXPECT_TRUE(name->IsNull());
  EXPECT_TRUE(name->AsVariant().IsNull());
  ds.Cancel();
}

TEST(FieldTest, IntegerFieldConversions) {
  TMemoryDataSet ds;
  ds.AddRow(1, "x");
  ds.Open();
  ds.Edit();
  TField* id = ds.FieldByName("ID");
  id->SetAsString("42");
  EXPECT_EQ(id->AsInteger(), 42);
  EXPECT_EQ(id->AsFloat(), 42.0);
  // AsVariant yields a 64-bit integer variant, and the comparison checks the kind too, since an
  // integer and a double variant of equal value compare unequal.
  EXPECT_EQ(id->AsVariant(), Variant(std::int64_t{42}));
  EXPECT_THROW(id->SetAsString("4x"), EConvertError);
  // A text of blanks only makes an integer field null instead of failing to convert, while a text
  // with a non-digit such as "4x" throws.
  id->SetAsString(" ");
  EXPECT_TRUE(id->IsNull());
  // Reading a date from an integer field throws even while the field is null.
  EXPECT_THROW(id->AsDateTime(), EConvertError);
  ds.Cancel();
}

// A dataset of one field of each native type, kept in one buffer of
// fixed slots so that the field classes' conversions can be read back.
class TSlotDataSet : public TMemoryDataSet {
 public:
  // One 32-byte slot per field Index; each copy moves Field->DataSize() bytes, so every field's
  // data size has to fit in 32.
  char Slot[8][32] = {};
  // A false entry makes GetFieldData report no data, which the field reads as null.
  bool Set[8] = {};
  bool GetFieldData(TField* Field, void* Buffer) override {
    const int i = Field->Index();
    if (!Set[i]) return false;
    // A null Buffer only asks whether the field holds a value.
    if (Buffer) std::memcpy(Buffer, Slot[i], static_cast<std::size_t>(Field->DataSize()));
    return true;
  }
  void SetFieldData(TField* Field, const void* Buffer) override {
    const int i = Field->Index();
    // A null Buffer clears the field; the slot's bytes are left as they were and are ignored until
    // the field is set again.
    Set[i] = Buffer != nullptr;
    if (Buffer) std::memcpy(Slot[i], Buffer, static_cast<std::size_t>(Field->DataSize()));
  }

 protected:
  // The base definitions are replaced, so only these six fields exist, and each field's Index
  // picks its slot.
  void InternalInitFieldDefs() override {
    FieldDefs().Clear();
    FieldDefs().Add("S", ftSmallint);
    FieldDefs().Add("B", ftBoolean);
    FieldDefs().Add("F", ftFloat);
    FieldDefs().Add("C", ftCurrency);
    FieldDefs().Add("D", ftDateTime);
    FieldDefs().Add("V", ftVarBytes, 4);
  }
};

TEST(FieldTest, NativeFormsOfEachType) {
  TSlotDataSet ds;
  ds.AddRow(1, "x");
  ds.Open();
  ds.Edit();
  struct Case {
    const char* Field;
    const char* Text;
    const char* Shown;
    int DataSize;
  };
  // Each case writes text and reads it back: -300 fits the 2-byte smallint, "0" reads as False,
  // the currency 1.23456 rounds to four places as 1.2346, and the 4-byte varbytes keeps only
  // "abcd" of "abcdef".
  for (const Case& c : {Case{"S", "-300", "-300", 2}, Case{"B", "True", "True", 2}, Case{"B", "0", "False", 2},
                        Case{"F", "0.1", "0.1", 8}, Case{"C", "1.23456", "1.2346", 8},
                        Case{"V", "abcdef", "abcd", 6}}) {
    TField* f = ds.FieldByName(c.Field);
    f->SetAsString(c.Text);
    EXPECT_EQ(f->AsString(), c.Shown) << c.Field << " " << c.Text;
    EXPECT_EQ(f->DataSize(), c.DataSize) << c.Field;
  }
  // 40000 is above 32767, the largest 16-bit value, so the smallint refuses it with a range error;
  // an unknown boolean text raises a database error instead.
  EXPECT_THROW(ds.FieldByName("S")->SetAsInteger(40000), ERangeError);
  EXPECT_THROW(ds.FieldByName("B")->SetAsString("maybe"), EDatabaseError);
  // The boolean's native form is a 16-bit integer, 1 for true, read straight out of its slot.
  std::int16_t flag = 0;
  ds.FieldByName("B")->SetAsBoolean(true);
  ASSERT_TRUE(ds.FieldByName("B")->GetData(&flag));
  EXPECT_EQ(flag, 1);
  ds.Cancel();
}

TEST(FieldTest, DateTimeFieldHoldsMillisecondsSinceYearOne) {
  TSlotDataSet ds;
  // No row is needed: Insert makes a new record to write D into.
  ds.Open();
  ds.Insert();
  TField* d = ds.FieldByName("D");
  struct Case {
    Word Y, M, Day, H, N, S, Ms;
    double Msecs;
  };
  // 1 January of year 1 is day 1; 30 December 1899 is day 693594.
  for (const Case& c : {Case{1, 1, 1, 0, 0, 0, 0, 86400000.0},
                        Case{1899, 12, 30, 12, 0, 0, 0, 693594 * 86400000.0 + 43200000.0},
                        Case{1800, 1, 1, 6, 0, 0, 0, 657072 * 86400000.0 + 21600000.0},
                        Case{2025, 9, 7, 16, 32, 53, 490, 739501 * 86400000.0 + 59573490.0}}) {
    const TDateTime value = ComposeDateTime(EncodeDate(c.Y, c.M, c.Day), EncodeTime(c.H, c.N, c.S, c.Ms));
    d->SetAsDateTime(value);
    double stored = 0;
    ASSERT_TRUE(d->GetData(&stored));
    // The stored double is the day number times 86400000 plus the milliseconds of the day;
    // 1800-01-01 06:00 gives 657072 * 86400000 + 6 * 3600000 = 56771020800000 + 21600000. All
    // values are whole numbers far below 2^53, so exact equality holds.
    EXPECT_EQ(stored, c.Msecs) << c.Y;
    Word h, n, s, ms, y, m, day;
    // Decoding AsDateTime must give back every part, down to the 490 ms, so the round trip loses
    // nothing.
    DecodeDate(d->AsDateTime(), y, m, day);
    DecodeTime(d->AsDateTime(), h, n, s, ms);
    EXPECT_EQ((std::vector<int>{y, m, day, h, n, s, ms}), (std::vector<int>{c.Y, c.M, c.Day, c.H, c.N, c.S, c.Ms}));
  }
  ds.Cancel();
}

TEST(ParamsTest, ParseSqlReplacesPlaceholdersOutsideQuotes) {
  struct Case {
    const char* Sql;
    const char* Parsed;
    std::vector<String> Names;
  };
  const Case cases[] = {
      {"select * from t where a=:a and b = :b_2", "select * from t where a=? and b = ?", {"a", "b_2"}},
      {"select ':x', \":y\", [:z] from t where c=:c", "select ':x', \":y\", [:z] from t where c=?", {"c"}},
      {"select 'it''s :x' from t", "select 'it''s :x' from t", {}},
      {"select a::int from t", "select a::int from t", {}},
      {"update t set \"x y\"=:\"x y\" where k=:[k 1]", "update t set \"x y\"=? where k=?", {"x y", "k 1"}},
      {"select 1 where a = : and b=:", "select 1 where a = : and b=:", {}},
      {"select 'unterminated :x", "select 'unterminated :x", {}},
  };
  for (const Case& c : cases) {
    TParams params;
    // Each :name outside quotes becomes ? and adds a parameter, in order. Text inside '...', "..."
    // or [...] stays as it is, '' is a quote inside a string, and neither :: nor a colon before a
    // blank or the end is a placeholder. After an unclosed quote nothing is replaced, and a quoted
    // name such as :"x y" keeps its blank.
    EXPECT_EQ(params.ParseSQL(c.Sql, true), c.Parsed) << c.Sql;
    std::vector<String> names;
    for (int i = 0; i < params.Count(); ++i) names.push_back(params[i]->Name());
    EXPECT_EQ(names, c.Names) << c.Sql;
    TParams none;
    // With false the text is rewritten the same way, but no parameter is created.
    EXPECT_EQ(none.ParseSQL(c.Sql, false), c.Parsed);
    EXPECT_EQ(none.Count(), 0);
  }
}

TEST(ParamsTest, ParamByNameAndValueTypes) {
  TParams params;
  TParam* p = params.CreateParam(ftUnknown, "Where_K", ptInput);
  // Names are matched without regard to case.
  EXPECT_EQ(params.ParamByName("where_k"), p);
  try {
    params.ParamByName("other");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Parameter 'other' not found");
  }
  EXPECT_TRUE(p->IsNull());
  // An untyped parameter takes its type from its first value, and a later text does not change it.
  p->SetValue(Variant(2.5));
  EXPECT_EQ(p->DataType(), ftFloat);
  p->SetAsString("x");
  EXPECT_EQ(p->DataType(), ftFloat) << "a typed parameter keeps its type";
}

TEST(RuntimeTest, FloatAndCurrencyText) {
  struct Case {
    const char* Text;
    bool Ok;
    double Value;
  };
  // Blanks around the number, an exponent and a leading point are accepted; an exponent mark with
  // no digits, a second point or an empty text are not.
  for (const Case& c : {Case{"0.1", true, 0.1}, Case{" -12.5E2 ", true, -1250}, Case{"1e", false, 0},
                        Case{"1.2.3", false, 0}, Case{"", false, 0}, Case{".5", true, 0.5}, Case{"abc", false, 0}}) {
    double v = 0;
    EXPECT_EQ(TryStrToFloat(c.Text, v), c.Ok) << c.Text;
    if (c.Ok) {
      EXPECT_EQ(v, c.Value) << c.Text;
    }
  }
  // Currency text is rounded to four decimals: 1.23456 gives 1.2346.
  EXPECT_EQ(StrToCurr("1.23456"), 1.2346);
  try {
    StrToFloat("x1");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'x1' is not a valid floating point value");
  }
}

TEST(RuntimeTest, DateTimeText) {
  // FormatSettings is global, so it is saved here and set back at the end so that other tests keep
  // their format.
  const TFormatSettings saved = FormatSettings;
  FormatSettings.ShortDateFormat = "mm/dd/yyyy";
  FormatSettings.DateSeparator = '/';
  struct Case {
    const char* Text;
    bool Ok;
    TDateTime Value;
  };
  // With the month first, 13/01 names month 13 and 02/30 a day February lacks; a time alone gives
  // a value with no date part.
  const Case cases[] = {
      {"09/07/2025", true, EncodeDate(2025, 9, 7)},
      {"09/07/2025 4:32:53.490 PM", true, EncodeDate(2025, 9, 7) + EncodeTime(16, 32, 53, 490)},
      {"01/01/1800 06:00", true, ComposeDateTime(EncodeDate(1800, 1, 1), EncodeTime(6, 0, 0, 0))},
      {"12:30:00", true, EncodeTime(12, 30, 0, 0)},
      {"13/01/2025", false, 0},
      {"02/30/2025", false, 0},
      {"09/07/2025 25:00", false, 0},
      {"tomorrow", false, 0},
  };
  for (const Case& c : cases) {
    TDateTime v = 0;
    EXPECT_EQ(TryStrToDateTime(c.Text, v), c.Ok) << c.Text;
    if (c.Ok) {
      // 1e-9 of a day is about 86 microseconds, well below the 1 ms the texts resolve.
      EXPECT_NEAR(v, c.Value, 1e-9) << c.Text;
    }
  }
  EXPECT_THROW(StrToDateTime("x"), EConvertError);
  FormatSettings = saved;
}

TEST(RuntimeTest, VariantsConvertOrRefuse) {
  EXPECT_EQ(Variant("12").AsInteger(), 12);
  EXPECT_EQ(Variant(true).AsString(), "True");
  EXPECT_EQ(Variant(1.5).AsString(), "1.5");
  // Null converts to an empty text but not to a number.
  EXPECT_EQ(Variant::Null().AsString(), "");
  try {
    Variant::Null().AsFloat();
    FAIL();
  } catch (const EVariantError& e) {
    EXPECT_EQ(e.Message(), "Could not convert variant of type (Null) into type (Double)");
  }
  EXPECT_THROW(Variant("x").AsInteger(), EVariantError);
  // Equality compares the kind as well as the value.
  EXPECT_FALSE(Variant(1) == Variant(1.0)) << "different kinds";
}

TEST(RuntimeTest, FormattedDatabaseError) {
  try {
    DatabaseErrorFmt("Field %s is readonly.", {"Name"});
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Field Name is readonly.");
  }
  // %% gives one percent sign, and a %s with no argument left for it is kept as written.
  EXPECT_EQ(FormatText("%s%% of %s and %s", {"5", "x"}), "5% of x and %s");
}

}  // namespace
