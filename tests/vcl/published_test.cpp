// Published properties: every kind read and set by name, inheritance and
// overriding, defaults and storing, faulty values, and the class registry.
#include <gtest/gtest.h>

#include "Published.h"
#include "probe_components.h"

namespace {

// Each test starts with an empty log. The probes are owned by a form on the stack, whose
// destruction must free them for the Live check in TearDown to pass.
class PublishedTest : public ::testing::Test {
 protected:
  void SetUp() override { ProbeLog().clear(); }
  void TearDown() override { EXPECT_EQ(TProbe::Live, 0); }
};

TEST_F(PublishedTest, EveryKindIsSetThroughItsSetterAndReadBack) {
  TProbeForm form(nullptr);
  auto* probe = new TProbe(&form);
  // Buddy is set by component name, so both probes are named, and "other" is what the Buddy case
  // looks up.
  probe->SetName("probe");
  auto* other = new TProbe(&form);
  other->SetName("other");

  // value goes to SetPropValue and readBack is what GetPropValue must then return. The two can
  // differ in form: Ratio given the integer 3 reads 3.0, ALCLIENT reads in its registered spelling
  // alClient, set members come back in declaration order, and Font.Color 0xFF reads as clRed.
  struct Case {
    const char* name;
    TPropValue value;
    TPropValue readBack;
  } cases[] = {
      {"Caption", String("Hello"), String("Hello")},
      {"Count", std::int64_t{42}, std::int64_t{42}},
      {"Ratio", 2.5, 2.5},
      {"Ratio", std::int64_t{3}, 3.0},
      {"Enabled", false, false},
      {"Align", TIdentValue{"ALCLIENT"}, TIdentValue{"alClient"}},
      {"Options", TSetValue{{"poThird", "poFirst"}}, TSetValue{{"poFirst", "poThird"}}},
      {"Lines.Strings", TStringsValue{{"a", "b"}}, TStringsValue{{"a", "b"}}},
      {"Data", TBytes{0x0A, 0xFF}, TBytes{0x0A, 0xFF}},
      {"Buddy", TIdentValue{"other"}, TIdentValue{"other"}},
      {"Font.Name", String("Courier"), String("Courier")},
      {"Font.Height", std::int64_t{-12}, std::int64_t{-12}},
      {"Font.Style", TSetValue{{"fsBold"}}, TSetValue{{"fsBold"}}},
      {"Font.Color", TIdentValue{"clBtnFace"}, TIdentValue{"clBtnFace"}},
      {"Font.Color", std::int64_t{0x390699}, std::int64_t{0x390699}},
      {"Font.Color", std::int64_t{0xFF}, TIdentValue{"clRed"}},
      {"Tag", std::int64_t{-7}, std::int64_t{-7}},
      {"Small", std::int64_t{255}, std::int64_t{255}},
      {"OnClick", TIdentValue{"btn_okClick"}, true},
  };
  // The cases run in order on one probe, so later writes win. Font.Color ends at 0xFF, which the
  // check below expects, and the bound OnClick reads back only as true.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetPropValue(*probe, c.name, c.value);
    EXPECT_EQ(GetPropValue(*probe, c.name), c.readBack);
  }
  EXPECT_EQ(probe->Buddy(), other);
  EXPECT_EQ(probe->Font().Color, 0xFF);
  EXPECT_EQ(probe->Options(), (Set<TProbeOption>{poFirst, poThird}));
  // Asserted so that an unbound event is never called.
  ASSERT_TRUE(probe->OnClick);
  probe->OnClick(probe);
  // Binding by name resolved btn_okClick on the owning form, so calling the event adds the probe
  // as Sender to form.Clicked.
  EXPECT_EQ(form.Clicked, std::vector<TObject*>{probe}) << "bound to the form's method";
}

TEST_F(PublishedTest, NamesCompareWithoutRegardToCase) {
  TProbe probe(nullptr);
  // Both the dotted path and a plain name are matched regardless of case.
  SetPropValue(probe, "font.height", std::int64_t{-20});
  EXPECT_EQ(probe.Font().Height, -20);
  EXPECT_NE(GetPropInfo(probe, "CAPTION"), nullptr);
}

TEST_F(PublishedTest, ADerivedClassInheritsAndMayRedeclare) {
  TProbePanel panel(nullptr);
  SetPropValue(panel, "Caption", String("inherited"));
  SetPropValue(panel, "Tag", std::int64_t{5});
  SetPropValue(panel, "BevelWidth", std::int64_t{2});
  EXPECT_EQ(panel.Caption(), "inherited");
  EXPECT_EQ(panel.Tag(), 5);
  EXPECT_EQ(panel.BevelWidth(), 2);
  TProbe probe(nullptr);
  EXPECT_EQ(GetPropInfo(probe, "BevelWidth"), nullptr) << "a base does not see a derived property";

  // The redeclared Enabled keeps its place in the list but has its own default.
  auto list = GetPropList(panel);
  // Tag from TComponent comes first, then TProbe's properties in registration order, and the
  // panel's own BevelWidth last.
  ASSERT_GE(list.size(), 3u);
  EXPECT_EQ(list[0]->Name, "Tag");
  EXPECT_EQ(list[1]->Name, "Caption");
  EXPECT_EQ(list.back()->Name, "BevelWidth");
  auto enabled = std::find_if(list.begin(), list.end(),
                              [](const TPropInfo* p) { return p->Name == "Enabled"; });
  ASSERT_NE(enabled, list.end());
  // Enabled must appear exactly once, and as the same entry GetPropInfo returns, so the list and
  // the lookup agree on the panel's default.
  EXPECT_EQ(std::count_if(list.begin(), list.end(),
                          [](const TPropInfo* p) { return p->Name == "Enabled"; }),
            1);
  EXPECT_EQ(*enabled, GetPropInfo(panel, "Enabled"));
  EXPECT_TRUE((*enabled)->IsStoredValue(panel)) << "True differs from the panel's default False";
  // A plain probe's true Enabled equals its declared default, so it is not stored.
  EXPECT_FALSE(GetPropInfo(probe, "Enabled")->IsStoredValue(probe));
}

TEST_F(PublishedTest, AValueIsStoredWhenItDiffersFromTheDefault) {
  TProbeForm form(nullptr);
  auto* probe = new TProbe(&form);
  probe->SetName("probe");
  auto stored = [&](const char* name) { return GetPropInfo(*probe, name)->IsStoredValue(*probe); };
  EXPECT_FALSE(stored("Count"));
  EXPECT_FALSE(stored("Caption")) << "an empty text is the default of a text";
  EXPECT_FALSE(stored("Options")) << "the declared default set";
  EXPECT_FALSE(stored("Align"));
  EXPECT_FALSE(stored("OnClick"));
  EXPECT_FALSE(stored("Buddy"));
  EXPECT_FALSE(stored("Lines.Strings"));
  EXPECT_TRUE(stored("Ratio")) << "no default declared: always stored";
  probe->SetCount(1);
  probe->SetCaption("x");
  // An empty set differs from the declared default {poFirst}, so Options becomes stored.
  probe->SetOptions({});
  probe->SetAlign(alTop);
  probe->SetLines({"x"});
  // Any non-null reference counts as stored. The probe serves as its own buddy here.
  probe->SetBuddy(probe);
  probe->OnClick = [](TObject*) {};
  // Even a value away from the field's initial 0 is not stored for Small.
  probe->SetSmall(9);
  for (const char* name : {"Count", "Caption", "Options", "Align", "Lines.Strings", "Buddy", "OnClick"})
    EXPECT_TRUE(stored(name)) << name;
  EXPECT_FALSE(stored("Small")) << "declared never stored";
}

struct BadValue {
  const char* prop;
  TPropValue value;
  const char* message;
};

// Each parameter names a property, a value it must refuse, and the exact message the refusal
// carries.
class BadValueTest : public ::testing::TestWithParam<BadValue> {};

TEST_P(BadValueTest, RaisesEPropertyErrorAndChangesNothing) {
  TProbeForm form(nullptr);
  auto* probe = new TProbe(&form);
  auto* panel = new TProbePanel(&form);
  panel->SetName("panel");
  (void)panel;
  // The log is cleared after setup, so only a setter reached by SetPropValue could add a line.
  ProbeLog().clear();
  try {
    SetPropValue(*probe, GetParam().prop, GetParam().value);
    // Reached only if nothing was thrown. An exception of another type escapes the catch and fails
    // the test on its own.
    FAIL() << "accepted";
  } catch (const EPropertyError& e) {
    EXPECT_EQ(e.Message(), GetParam().message);
  }
  EXPECT_TRUE(ProbeLog().empty()) << "no setter ran";
}

// The cases cover a value of the wrong kind, integers out of the C++ type's range (Count is int,
// Small is uint8_t), unknown identifiers and set members, a colour identifier on an integer
// property without identifiers, a missing component, a missing or ill-fitting method, and an
// unknown property.
INSTANTIATE_TEST_SUITE_P(
    Values, BadValueTest,
    ::testing::Values(
        BadValue{"Caption", std::int64_t{12},
                 "Invalid value for property Caption: a string is expected, not an integer"},
        BadValue{"Count", String("12"),
                 "Invalid value for property Count: an integer is expected, not a string"},
        BadValue{"Count", std::int64_t{1} << 40, "Value 1099511627776 is out of range for property Count"},
        BadValue{"Small", std::int64_t{256}, "Value 256 is out of range for property Small"},
        BadValue{"Small", std::int64_t{-1}, "Value -1 is out of range for property Small"},
        BadValue{"Enabled", TIdentValue{"Yes"},
                 "Invalid value for property Enabled: True or False is expected, not the identifier Yes"},
        BadValue{"Align", TIdentValue{"alLeft"}, "'alLeft' is not a valid value of property Align"},
        BadValue{"Align", std::int64_t{1},
                 "Invalid value for property Align: an identifier is expected, not an integer"},
        BadValue{"Options", TSetValue{{"poFirst", "poFourth"}},
                 "'poFourth' is not a valid value of property Options"},
        BadValue{"Font.Color", TIdentValue{"clMauve"}, "'clMauve' is not a valid value of property Font.Color"},
        BadValue{"Tag", TIdentValue{"clRed"},
                 "Invalid value for property Tag: an integer is expected, not the identifier clRed"},
        BadValue{"Lines.Strings", String("a"),
                 "Invalid value for property Lines.Strings: a list of strings is expected, not a string"},
        BadValue{"Data", TStringsValue{},
                 "Invalid value for property Data: binary data is expected, not a list of strings"},
        BadValue{"Buddy", TIdentValue{"nobody"}, "Component nobody for property Buddy does not exist"},
        BadValue{"OnClick", TIdentValue{"btn_cancelClick"},
                 "Method btn_cancelClick for event OnClick does not exist in TProbeForm"},
        BadValue{"OnClick", TIdentValue{"Answer"},
                 "Method Answer does not have the parameters event OnClick needs"},
        BadValue{"Nothing", String("x"), "Property Nothing does not exist"}));

TEST_F(PublishedTest, AReferenceToAComponentOfAnotherClassIsRefused) {
  TProbeForm form(nullptr);
  auto* probe = new TProbe(&form);
  auto* plain = new TComponent(&form);
  plain->SetName("plain");
  // Buddy holds a TProbe, so a plain TComponent found by name is refused and the reference stays
  // null.
  EXPECT_THROW(SetPropValue(*probe, "Buddy", TIdentValue{"plain"}), EPropertyError);
  EXPECT_EQ(probe->Buddy(), nullptr);
}

TEST_F(PublishedTest, ClassesAreCreatedByNameWithTheirOwner) {
  TComponent owner(nullptr);
  // Class names are matched regardless of case, and the new component is inserted into owner.
  TComponent* created = CreateComponent("tprobepanel", &owner);
  EXPECT_NE(dynamic_cast<TProbePanel*>(created), nullptr);
  EXPECT_EQ(created->Owner(), &owner);
  EXPECT_EQ(FindClass("TProbePanel")->Name, "TProbePanel");
  // The instance maps back to the same registered class record that name lookup returns.
  EXPECT_EQ(FindClassInfo(*created), FindClass("TProbePanel"));
  try {
    CreateComponent("TNoSuchThing", &owner);
    FAIL();
  } catch (const EClassNotFound& e) {
    EXPECT_EQ(e.Message(), "Class TNoSuchThing not found");
  }
  // The failed creation added nothing, so owner still holds only the panel.
  EXPECT_EQ(owner.ComponentCount(), 1);
}

}  // namespace
