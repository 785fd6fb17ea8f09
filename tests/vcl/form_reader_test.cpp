// Form resources: a resource with nested components and every kind of value
// builds the tree, sets properties in resource order while loading, resolves
// references and events, and calls Loaded on every component at the end;
// faulty resources fail with their line and leave nothing behind.
#include <gtest/gtest.h>

#include <memory>

#include "FormReader.h"
#include "Published.h"
#include "probe_components.h"

namespace {

// The shared resource covers every value form the reader accepts. It has a string joined with +
// across lines with #39 quotes, dotted sub-properties such as Font.Height, and a set whose member
// POTHIRD is written in capitals. It also has a $ hexadecimal integer, a float with an exponent, a
// parenthesised string list and binary data in braces split over two lines. Finally, btn_ok's
// Buddy names later, which is declared further down.
const char* const kForm = R"(object f_test: TProbeForm
  Caption = 'Main '#39'window'#39 +
    ' of the test'
  OnClick = FormCreate
  Font.Name = 'MS Sans Serif'
  Font.Height = -11
  object Panel1: TProbePanel
    Align = alTop
    BevelWidth = 2
    object btn_ok: TProbe
      Caption = 'OK'
      OnClick = btn_okClick
      Buddy = later
      Tag = $7F
    end
  end
  object grid: TProbe
    Options = [poSecond, POTHIRD]
    Font.Style = []
    Font.Color = clBtnFace
    Ratio = -2.5E1
    Enabled = False
    Lines.Strings = (
      'select name'
      'from master..sysdatabases'
      ''
      'order by ' +
        'name')
    Data = {
      0A1b2C
      FF00}
  end
  object later: TProbe
    Count = 3
    Buddy = grid
    Caption = 'Line'#13#10'break, tab'#9', euro '#8364', hex '#$41', face '#55357#56832
  end
end
)";

// Each test starts with an empty probe log and must end with no live probes. So every tree a test
// reads has to be freed before TearDown runs, which Read arranges through its unique_ptr.
class FormReaderTest : public ::testing::Test {
 protected:
  void SetUp() override { ProbeLog().clear(); }
  void TearDown() override { EXPECT_EQ(TProbe::Live, 0) << "a probe was leaked"; }

  // Lines of the log that contain `part`.
  static std::vector<String> Matching(const String& part) {
    std::vector<String> lines;
    for (const String& line : ProbeLog())
      if (line.find(part) != String::npos) lines.push_back(line);
    return lines;
  }

  // A null owner makes the reader create a fresh root. The root is cast to the probe form and
  // handed to a unique_ptr, so the whole tree is freed when the test ends. EXPECT_NE is used
  // because a gtest ASSERT cannot appear in a function that returns a value.
  static std::unique_ptr<TProbeForm> Read(const String& text) {
    TComponent* root = ReadComponentFromText(text, nullptr, "test.dfm");
    auto* form = dynamic_cast<TProbeForm*>(root);
    EXPECT_NE(form, nullptr);
    return std::unique_ptr<TProbeForm>(form);
  }
};

TEST_F(FormReaderTest, BuildsTheTreeWithTheRootAsOwnerAndTheEnclosingObjectAsParent) {
  auto form = Read(kForm);
  EXPECT_EQ(form->Name(), "f_test");
  // The count of four includes btn_ok although it sits inside Panel1. Ownership goes to the root
  // at every level of nesting, while parenthood follows the enclosing object.
  ASSERT_EQ(form->ComponentCount(), 4);
  const char* names[] = {"Panel1", "btn_ok", "grid", "later"};
  for (int i = 0; i < 4; ++i) {
    // Components are held in the order their object lines appear in the text.
    EXPECT_EQ(form->Components(i)->Name(), names[i]);
    EXPECT_EQ(form->Components(i)->Owner(), form.get());
  }
  auto* panel = dynamic_cast<TProbePanel*>(form->FindComponent("Panel1"));
  auto* ok = dynamic_cast<TProbe*>(form->FindComponent("btn_ok"));
  ASSERT_TRUE(panel && ok);
  EXPECT_EQ(panel->Parent, form.get());
  EXPECT_EQ(ok->Parent, panel);
  // Once reading returns, neither the root nor any child still carries a loading or reading flag.
  for (int i = 0; i < 4; ++i)
    EXPECT_TRUE(form->Components(i)->ComponentState().Empty()) << "loading has ended";
  EXPECT_TRUE(form->ComponentState().Empty());
}

TEST_F(FormReaderTest, ReadsEveryKindOfValue) {
  auto form = Read(kForm);
  auto* panel = dynamic_cast<TProbePanel*>(form->FindComponent("Panel1"));
  auto* ok = dynamic_cast<TProbe*>(form->FindComponent("btn_ok"));
  auto* grid = dynamic_cast<TProbe*>(form->FindComponent("grid"));
  auto* later = dynamic_cast<TProbe*>(form->FindComponent("later"));
  ASSERT_TRUE(panel && ok && grid && later);

  // 'Main '#39'window'#39 + ' of the test' joins two quoted pieces, and the #39 codes become the
  // apostrophes inside them.
  EXPECT_EQ(form->Caption(), "Main 'window' of the test");
  EXPECT_EQ(form->Font().Height, -11);
  EXPECT_EQ(panel->Align(), alTop);
  EXPECT_EQ(panel->BevelWidth(), 2);
  // $7F is read as hexadecimal, 127.
  EXPECT_EQ(ok->Tag(), 0x7F);
  // Matching set member names ignores case, so POTHIRD in the text gives poThird.
  EXPECT_EQ(grid->Options(), (Set<TProbeOption>{poSecond, poThird}));
  EXPECT_TRUE(grid->Font().Style.Empty());
  EXPECT_EQ(grid->Font().Color, clBtnFace);
  // -2.5E1 is -2.5 times ten, so -25.
  EXPECT_DOUBLE_EQ(grid->Ratio(), -25.0);
  EXPECT_FALSE(grid->Enabled());
  // The empty quoted line stays as an empty entry, and 'order by ' + 'name' joins into one entry.
  // Five quoted pieces therefore give four lines.
  EXPECT_EQ(grid->Lines(), (std::vector<String>{"select name", "from master..sysdatabases", "",
                                                "order by name"}));
  // Hex pairs are read across the line break and in either case: 0A 1b 2C, then FF 00, five bytes
  // in all.
  EXPECT_EQ(grid->Data(), (TBytes{0x0A, 0x1B, 0x2C, 0xFF, 0x00}));
  EXPECT_EQ(later->Count(), 3);
  // #13#10 and #9 are decimal codes, and #$41 is hexadecimal 0x41, giving A. #8364 becomes three
  // UTF-8 bytes. The pair #55357#56832 is a surrogate pair combined into one code point, written
  // as four UTF-8 bytes.
  EXPECT_EQ(later->Caption(),
            "Line\r\nbreak, tab\t, euro \xE2\x82\xAC, hex A, face \xF0\x9F\x98\x80");
}

TEST_F(FormReaderTest, ResolvesReferencesAfterAllIsReadAndBindsEvents) {
  auto form = Read(kForm);
  auto* ok = dynamic_cast<TProbe*>(form->FindComponent("btn_ok"));
  auto* grid = form->FindComponent("grid");
  auto* later = dynamic_cast<TProbe*>(form->FindComponent("later"));
  // btn_ok is created before later, so this reference only resolves because references are set
  // once the whole text has been read.
  EXPECT_EQ(ok->Buddy(), later) << "a reference to a component written further down";
  EXPECT_EQ(later->Buddy(), grid);
  ASSERT_TRUE(ok->OnClick);
  // The button's OnClick is bound by name to a method of the root form. Calling it records the
  // sender in the form's Clicked list.
  ok->OnClick(ok);
  EXPECT_EQ(form->Clicked, std::vector<TObject*>{ok});
  ASSERT_TRUE(form->OnClick);
  // Clearing the log first leaves only what the bound FormCreate handler writes.
  ProbeLog().clear();
  form->OnClick(form.get());
  EXPECT_EQ(ProbeLog(), std::vector<String>{"FormCreate"});
}

// The bracket ending each expected line shows the component's state when the probe logged it: [LR]
// while both loading and reading, [L] after reading ended, [-] after Loaded. A parent= line comes
// before a component's first property, so a child is parented as soon as it is created. Properties
// without a line here, such as Font.Name or Tag, produce no log entry.
TEST_F(FormReaderTest, SetsPropertiesInResourceOrderWhileLoadingThenCallsLoadedOnEvery) {
  auto form = Read(kForm);
  std::vector<String> expected = {
      "f_test Caption [LR]",
      "Panel1 parent=f_test [LR]",
      "Panel1 Align [LR]",
      "btn_ok parent=Panel1 [LR]",
      "btn_ok Caption [LR]",
      "grid parent=f_test [LR]",
      "grid Options [LR]",
      "grid Ratio [LR]",
      "grid Enabled [LR]",
      "grid Lines [LR]",
      "grid Data [LR]",
      "later parent=f_test [LR]",
      "later Count [LR]",
      "later Caption [LR]",
      // References once every component exists: reading has ended, loading not.
      "btn_ok Buddy=later [L]",
      "later Buddy=grid [L]",
      // Loaded: the root first, then in order of creation, each with its
      // references in place.
      "f_test Loaded buddy=nil [-]",
      "Panel1 Loaded buddy=nil [-]",
      "btn_ok Loaded buddy=later [-]",
      "grid Loaded buddy=nil [-]",
      "later Loaded buddy=grid [-]",
  };
  // Insertion notices are dropped before comparing, so the order of inserts is not part of what
  // this test pins.
  std::vector<String> log;
  for (const String& line : ProbeLog())
    if (line.find(" insert ") == String::npos) log.push_back(line);
  EXPECT_EQ(log, expected);
}

// Both forms share one owner, so the second copy of f_test is renamed f_test_1. Its four children
// are owned by a different root, so they keep their names and load as usual.
TEST_F(FormReaderTest, ReadsIntoAnExistingRootAndUniquifiesItsNameInTheOwner) {
  TComponent application(nullptr);
  TProbeForm first(&application), second(&application);
  ReadComponentResText(kForm, &first);
  ReadComponentResText(kForm, &second);
  EXPECT_EQ(first.Name(), "f_test");
  EXPECT_EQ(second.Name(), "f_test_1");
  EXPECT_EQ(second.ComponentCount(), 4);
  EXPECT_EQ(second.Caption(), "Main 'window' of the test");
}

TEST_F(FormReaderTest, RefusesAResourceOfAnotherClassForAnExistingRoot) {
  TProbePanel panel(nullptr);
  try {
    // The class check happens on the first line, before any child is created, which is why the
    // panel ends with no components.
    ReadComponentResText(kForm, &panel, "test.dfm");
    FAIL();
  } catch (const EReadError& e) {
    EXPECT_EQ(e.Line(), 1);
    EXPECT_EQ(e.Message(), "test.dfm, line 1: The resource describes a TProbeForm, not a TProbePanel");
  }
  EXPECT_EQ(panel.ComponentCount(), 0);
}

TEST_F(FormReaderTest, FindsACompiledResourceByItsClassName) {
  // The lookup ignores case: the lower-case name finds the resource registered as TEmbeddedForm.
  const TFormResource* resource = FindFormResource("tembeddedform");
  ASSERT_NE(resource, nullptr);
  EXPECT_EQ(resource->ClassName, "TEmbeddedForm");
  EXPECT_EQ(resource->FileName, "embedded_form.dfm");
  TEmbeddedForm form(nullptr);
  // The resource is read into an already constructed form, filling a string list and resolving a
  // reference to f_embedded_buddy.
  ReadComponentRes(form.ClassName(), &form);
  EXPECT_EQ(form.Name(), "f_embedded");
  EXPECT_EQ(form.Count(), 3);
  auto* inner = dynamic_cast<TProbe*>(form.FindComponent("inner"));
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->Lines(), (std::vector<String>{"first", "second"}));
  EXPECT_EQ(inner->Buddy(), form.FindComponent("f_embedded_buddy"));
  EXPECT_EQ(inner->Buddy()->Name(), "f_embedded_buddy");
  EXPECT_EQ(dynamic_cast<TProbe*>(inner->Buddy())->Caption(), "It's me");
}

TEST_F(FormReaderTest, AMissingCompiledResourceIsAReadError) {
  TProbeForm form(nullptr);
  EXPECT_EQ(FindFormResource("TProbeForm"), nullptr);
  try {
    // With no compiled resource under the name, the error carries no file or line prefix.
    ReadComponentRes("TProbeForm", &form);
    FAIL();
  } catch (const EReadError& e) {
    EXPECT_EQ(e.Message(), "Resource TProbeForm not found");
  }
}

// ---------------------------------------------------------------------------
// Faulty resources

struct Faulty {
  const char* label;
  const char* text;
  // One-based line the error is expected at. For errors at the end of the text, this is the line
  // after the last newline.
  int line;
  const char* message;  // the whole message after "test.dfm, line N: "
};

// Lets gtest print a failing case by its label instead of the raw struct.
std::ostream& operator<<(std::ostream& out, const Faulty& f) { return out << f.label; }

class FaultyResource : public ::testing::TestWithParam<Faulty> {
 protected:
  void SetUp() override { ProbeLog().clear(); }
};

// Each faulty text is read under a throwaway owner. After the failure, the root must be gone from
// that owner and the probe counter back at zero, so the partial tree has been freed.
TEST_P(FaultyResource, FailsWithItsLineAndLeavesNothing) {
  const Faulty& f = GetParam();
  TComponent owner(nullptr);
  String expected = "test.dfm, line " + std::to_string(f.line) + ": " + f.message;
  try {
    ReadComponentFromText(f.text, &owner, "test.dfm");
    FAIL() << "accepted";
  } catch (const EReadError& e) {
    EXPECT_EQ(e.Message(), expected);
    EXPECT_EQ(e.Line(), f.line);
  }
  EXPECT_EQ(owner.ComponentCount(), 0) << "the root is freed";
  EXPECT_EQ(TProbe::Live, 0) << "every created component is freed";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FaultyResource,
    ::testing::Values(
        Faulty{"MissingEnd", "object f: TProbeForm\n  object a: TProbe\n    Count = 1\n  end\n", 5,
               "end expected for object f begun at line 1, found the end of the text"},
        Faulty{"MissingValue", "object f: TProbeForm\n  Count =\nend\n", 3,
               "Property value expected, found end"},
        Faulty{"MissingEquals", "object f: TProbeForm\n  Count 3\nend\n", 2,
               "'=' expected, found a number"},
        Faulty{"BadCharacter", "object f: TProbeForm\n  Count = ?\nend\n", 2,
               "Unexpected character '?'"},
        Faulty{"UnknownClass",
               "object f: TProbeForm\n  object a: TProbe\n  end\n  object b: TNoSuch\n  end\nend\n", 4,
               "Class TNoSuch not found"},
        Faulty{"UnknownRootClass", "object f: TNoSuch\nend\n", 1, "Class TNoSuch not found"},
        Faulty{"UnknownProperty",
               "object f: TProbeForm\n  object a: TProbe\n    Colour = 1\n  end\nend\n", 3,
               "Error reading a.Colour: Property Colour does not exist in a (TProbe)"},
        Faulty{"UnknownMethod",
               "object f: TProbeForm\n  object a: TProbe\n    OnClick = btn_noneClick\n  end\nend\n", 3,
               "Error reading a.OnClick: Method btn_noneClick for event OnClick does not exist in "
               "TProbeForm"},
        Faulty{"MethodOfOtherSignature", "object f: TProbeForm\n  OnClick = Answer\nend\n", 2,
               "Error reading f.OnClick: Method Answer does not have the parameters event OnClick "
               "needs"},
        Faulty{"UnknownReference",
               "object f: TProbeForm\n  object a: TProbe\n    Buddy = ghost\n  end\n  object b: TProbe\n"
               "  end\nend\n",
               3, "Error reading a.Buddy: Component ghost for property Buddy does not exist"},
        Faulty{"ReferenceNotAName", "object f: TProbeForm\n  Buddy = 'f'\nend\n", 2,
               "Error reading f.Buddy: A component name is expected, not a string"},
        Faulty{"WrongKind", "object f: TProbeForm\n  Caption = 12\nend\n", 2,
               "Error reading f.Caption: Invalid value for property Caption: a string is expected, "
               "not an integer"},
        Faulty{"UnknownEnumeration", "object f: TProbeForm\n  Align = alLeft\nend\n", 2,
               "Error reading f.Align: 'alLeft' is not a valid value of property Align"},
        Faulty{"OutOfRange", "object f: TProbeForm\n  Count = 99999999999\nend\n", 2,
               "Error reading f.Count: Value 99999999999 is out of range for property Count"},
        Faulty{"NumberTooLong", "object f: TProbeForm\n  Count = 99999999999999999999\nend\n", 2,
               "Number out of range"},
        Faulty{"BadNumber", "object f: TProbeForm\n  Count = 12abc\nend\n", 2, "Invalid number"},
        Faulty{"UnterminatedString", "object f: TProbeForm\n  Caption = 'open\nend\n", 2,
               "Unterminated string"},
        Faulty{"DanglingPlus", "object f: TProbeForm\n  Caption = 'a' +\nend\n", 3,
               "String expected after +, found end"},
        Faulty{"BadCharCode", "object f: TProbeForm\n  Caption = #55357\nend\n", 2,
               "Invalid character code #55357"},
        Faulty{"OddBinary", "object f: TProbeForm\n  Data = {\n    0A1\n  }\nend\n", 4,
               "Invalid binary data: odd number of hexadecimal digits"},
        Faulty{"BinaryNotHex", "object f: TProbeForm\n  Data = {0G}\nend\n", 2,
               "Invalid binary data: 'G' is no hexadecimal digit"},
        Faulty{"UnclosedBinary", "object f: TProbeForm\n  Data = {\n  0A\n", 2,
               "Missing } at the end of binary data"},
        Faulty{"SetOfNumbers", "object f: TProbeForm\n  Options = [1]\nend\n", 2,
               "Set member expected, found a number"},
        Faulty{"UnclosedSet", "object f: TProbeForm\n  Options = [poFirst\nend\n", 3,
               "',' expected, found end"},
        Faulty{"ListOfNumbers", "object f: TProbeForm\n  Lines.Strings = (\n    1)\nend\n", 3,
               "String or ) expected in a list, found a number"},
        Faulty{"Collection", "object f: TProbeForm\n  Items = <\n    item\n    end>\nend\n", 2,
               "Collections are not supported"},
        Faulty{"Inherited", "object f: TProbeForm\n  inherited a: TProbe\n  end\nend\n", 2,
               "Inherited and inline objects are not supported"},
        Faulty{"TextAfterEnd", "object f: TProbeForm\nend\nobject g: TProbeForm\nend\n", 3,
               "Text after the end of the root object"},
        Faulty{"NoObject", "Caption = 'x'\n", 1, "object expected, found Caption"},
        Faulty{"Empty", "", 1, "object expected, found the end of the text"}),
    [](const ::testing::TestParamInfo<Faulty>& info) { return String(info.param.label); });

// Names clash regardless of case, a against A. The error keeps its own class, EComponentError, and
// gains the file and the line of the second object.
TEST_F(FormReaderTest, ADuplicateNameFailsWithItsLineAndKeepsTheComponentError) {
  TComponent owner(nullptr);
  try {
    ReadComponentFromText("object f: TProbeForm\n  object a: TProbe\n  end\n  object A: TProbe\n  end\nend\n",
                          &owner, "test.dfm");
    FAIL();
  } catch (const EComponentError& e) {
    EXPECT_EQ(e.Message(), "test.dfm, line 4: A component named A already exists");
  }
  EXPECT_EQ(owner.ComponentCount(), 0);
}

TEST_F(FormReaderTest, AnExceptionOfASetterKeepsItsClassAndGetsTheLine) {
  TComponent owner(nullptr);
  try {
    ReadComponentFromText("object f: TProbeForm\n  object q: TProbe\n    Count = -1\n  end\nend\n",
                          &owner);
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Line 3: Error reading q.Count: q: Count must not be negative");
  }
  EXPECT_EQ(owner.ComponentCount(), 0);
}

TEST_F(FormReaderTest, AFailureInLoadedFreesEverything) {
  TComponent owner(nullptr);
  // The exception escapes with its own class after the root and a were created, and the owner
  // still ends up empty.
  EXPECT_THROW(ReadComponentFromText(
                   "object f: TProbeForm\n  object a: TProbe\n  end\n  object b: TFailingProbe\n  end\nend\n",
                   &owner),
               EDatabaseError);
  EXPECT_EQ(owner.ComponentCount(), 0);
}

TEST_F(FormReaderTest, AFailureReadingIntoAnExistingRootFreesOnlyWhatTheReadingCreated) {
  TProbeForm form(nullptr);
  auto* own = new TProbe(&form);
  own->SetName("own");
  // The read fails on the unknown reference only after a and b exist. Both are freed, while own,
  // created before the read, stays as the form's only component.
  EXPECT_THROW(ReadComponentResText("object f: TProbeForm\n  object a: TProbe\n  end\n  object b: TProbe\n"
                                    "    Buddy = nobody\n  end\nend\n",
                                    &form),
               EReadError);
  ASSERT_EQ(form.ComponentCount(), 1);
  EXPECT_EQ(form.Components(0), own);
  EXPECT_TRUE(form.ComponentState().Empty()) << "the root is no longer loading";
}

TEST_F(FormReaderTest, DeepNestingIsRefusedRatherThanExhaustingTheStack) {
  String text;
  for (int i = 0; i < 300; ++i) text += "object TProbe\n";
  for (int i = 0; i < 300; ++i) text += "end\n";
  try {
    ReadComponentFromText(text, nullptr);
    FAIL();
  } catch (const EReadError& e) {
    EXPECT_EQ(e.Line(), 258);
  }
}

TEST_F(FormReaderTest, UnnamedObjectsAndAByteOrderMarkAreAccepted) {
  // The first three bytes are a UTF-8 byte order mark and are skipped. Objects without a name get
  // an empty one, and the text may stop right after the final end with no newline.
  auto form = Read("\xEF\xBB\xBFobject TProbeForm\n  object TProbe\n    Count = 1\n  end\nend");
  EXPECT_EQ(form->Name(), "");
  ASSERT_EQ(form->ComponentCount(), 1);
  EXPECT_EQ(dynamic_cast<TProbe*>(form->Components(0))->Count(), 1);
}

}  // namespace
