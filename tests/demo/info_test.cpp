// The object-information dialog driven through its buttons and pop-up
// menu: every list of the catalogue, the object kinds of the pop-up
// entries, the object text and CREATE TABLE text chosen by the kind last
// listed (-1 and 4 included), and the columns of an index.
#include <algorithm>

#include "DemoFixture.h"
#include "Menus.h"
#include "u_info.h"

namespace demotest {
namespace {

// Linear search with exact String equality.
bool Contains(const std::vector<String>& list, const String& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// Each test connects and then creates one object of every kind the pop-up entries list. This gives
// every kind case a known name to look for.
class InfoDialog : public DemoTest {
 protected:
  void SetUp() override {
    DemoTest::SetUp();
    Connect();
    // The table and its unique index on (k, v) can share one batch. The Index Names and Index
    // Columns tests rely on that index.
    Run("create table t_keys (k int, v varchar(12) null)\n"
        "create unique index ix_k on t_keys (k, v)");
    // Each of these must be the only statement of its batch.
    Run("create view v_keys as select k from t_keys");
    Run("create procedure p_keys as select k from t_keys");
    Run("create trigger tr_keys on t_keys for insert as select 1");
    Run("create rule r_positive as @x > 0");
    // The user datatype ut_code and the group g_readers are what the User Datatypes and Groups
    // list cases look for.
    Run("exec sp_addtype ut_code, 'varchar(8)'\n"
        "exec sp_addgroup g_readers");
  }

  // Same as the functions dialog's helper, for Tf_info and the global f_info.
  void InDialog(const std::function<void(Tf_info&)>& steps) {
    bool opened = OpenDialog(MenuEntry("Object Info"), [&](TCustomForm& form) {
      auto* dialog = dynamic_cast<Tf_info*>(&form);
      ASSERT_NE(dialog, nullptr);
      steps(*dialog);
    });
    EXPECT_TRUE(opened);
    EXPECT_EQ(f_info, nullptr);
  }

  // The user opens the pop-up menu with "Object Names" and chooses `entry`.
  void ChooseObjects(Tf_info& d, const String& entry) {
    // Answers only the pop-up that Button2 opens. The handler clicks every top-level item whose
    // caption equals `entry`; when none matches, nothing is clicked. `entry` is captured by value.
    PopupAnswer = [entry](TDialogRequest& request) {
      TMenuItem* root = request.Menu->Items();
      for (int i = 0; i < root->Count(); ++i)
        if (root->Items(i)->Caption() == entry) root->Items(i)->Click();
    };
    d.Button2->Click();
    // Cleared so that no later pop-up in the same test is answered by this handler.
    PopupAnswer = nullptr;
  }

  // The user selects the entry of that text.
  static void Select(Tf_info& d, const String& name) {
    // IndexOf gives -1 for a text that is not listed. The ASSERT then leaves only Select and
    // records the failure; the calling test goes on.
    int index = d.lb_objects->Items().IndexOf(name);
    ASSERT_GE(index, 0) << name << " is not listed";
    // Simulates the user selecting that single entry, with the same index as the focused one.
    d.lb_objects->WSSelectionChanged({index}, index);
  }
};

// ObjectKind starts at -1, before any pop-up entry has been chosen.
TEST_F(InfoDialog, ItsResourceSetsTheDialogUpAsDesigned) {
  InDialog([](Tf_info& d) {
    EXPECT_EQ(d.Caption(), "Object Info");
    EXPECT_EQ(d.BorderStyle(), bsDialog);
    EXPECT_EQ(d.ClientWidth(), 604);
    EXPECT_EQ(d.ClientHeight(), 329);
    EXPECT_EQ(d.ObjectKind(), -1);
    EXPECT_TRUE(d.info->Monitor());
    EXPECT_EQ(d.info->MsgDialogs(), (TMsgDialogs{mdEnhMsg, mdEnhErr}));
    EXPECT_EQ(d.m_text->Font().Name(), "Courier New");
    EXPECT_EQ(d.m_text->ScrollBars(), ssBoth);
    EXPECT_FALSE(d.m_text->WordWrap()) << "a CREATE TABLE line stays one line";
    // Button9 (Segment Names) comes before Button8 (Index Names) in `column`, because that is
    // their top-to-bottom order. The loop checks each caption, a shared Left, and a strictly
    // growing Top.
    EXPECT_EQ(d.btn_close->ModalResult(), mrOk);
    // The column of buttons, top to bottom.
    std::vector<TButton*> column = {d.Button1, d.Button2, d.Button3, d.Button4, d.Button5,
                                    d.Button6, d.Button7, d.Button9, d.Button8, d.Button10};
    std::vector<String> captions = {"Object Text",      "Object Names",   "Databases",     "Users",
                                    "Groups",           "System Datatypes", "User Datatypes", "Segment Names",
                                    "Index Names",      "Index Columns"};
    for (std::size_t i = 0; i < column.size(); ++i) {
      EXPECT_EQ(column[i]->Caption(), captions[i]);
      EXPECT_EQ(column[i]->Left(), d.Button1->Left());
      if (i > 0) {
        EXPECT_GT(column[i]->Top(), column[i - 1]->Top());
      }
    }
  });
}

// One list button, the pointer-to-member that reaches it, and one entry its list must hold.
struct ListCase {
  const char* name;
  TButton* Tf_info::*button;
  const char* expected;  // one entry the list must hold
};

class InfoLists : public InfoDialog, public ::testing::WithParamInterface<ListCase> {};

// "left over" and the Views list go into the box first, which sets the kind to 2. The list button
// must then replace the whole list, so v_keys is gone, yet keep kind 2 for a later Object Text.
TEST_P(InfoLists, EachListButtonReplacesTheListAndKeepsTheKind) {
  const ListCase& c = GetParam();
  InDialog([&](Tf_info& d) {
    d.lb_objects->Items().Add("left over");
    ChooseObjects(d, "Views");
    ASSERT_EQ(d.ObjectKind(), 2);
    (d.*c.button)->Click();
    std::vector<String> items = d.lb_objects->ItemsStrings();
    EXPECT_TRUE(Contains(items, c.expected)) << "missing " << c.expected;
    EXPECT_FALSE(Contains(items, "v_keys")) << "the whole list is replaced";
    EXPECT_EQ(d.ObjectKind(), 2);
  });
}

// Index names are listed as table.index, for example t_keys.ix_k for the index built in SetUp.
INSTANTIATE_TEST_SUITE_P(Buttons, InfoLists,
                         ::testing::Values(ListCase{"Databases", &Tf_info::Button3, "demo1"},
                                           ListCase{"Users", &Tf_info::Button4, "dbo"},
                                           ListCase{"Groups", &Tf_info::Button5, "g_readers"},
                                           ListCase{"SystemDatatypes", &Tf_info::Button6, "int"},
                                           ListCase{"UserDatatypes", &Tf_info::Button7, "ut_code"},
                                           ListCase{"IndexNames", &Tf_info::Button8, "t_keys.ix_k"},
                                           ListCase{"SegmentNames", &Tf_info::Button9, "default"}),
                         [](const ::testing::TestParamInfo<ListCase>& info) { return std::string(info.param.name); });

// A pop-up entry caption, the ObjectKind number it must set (1 to 6 below), and one object of that
// kind.
struct KindCase {
  const char* entry;
  int kind;
  const char* listed;  // an object of that kind
};

class InfoKinds : public InfoDialog, public ::testing::WithParamInterface<KindCase> {};

TEST_P(InfoKinds, EachPopupEntryListsItsObjectsAndSetsTheKind) {
  const KindCase& c = GetParam();
  InDialog([&](Tf_info& d) {
    ChooseObjects(d, c.entry);
    EXPECT_EQ(d.ObjectKind(), c.kind);
    EXPECT_TRUE(Contains(d.lb_objects->ItemsStrings(), c.listed)) << "missing " << c.listed;
  });
}

INSTANTIATE_TEST_SUITE_P(Entries, InfoKinds,
                         ::testing::Values(KindCase{"Procedures", 1, "p_keys"}, KindCase{"Views", 2, "v_keys"},
                                           KindCase{"Triggers", 3, "tr_keys"}, KindCase{"User Tables", 4, "t_keys"},
                                           KindCase{"System Tables", 5, "sysobjects"},
                                           KindCase{"Rules", 6, "r_positive"}),
                         [](const ::testing::TestParamInfo<KindCase>& info) {
                           // Spaces are stripped because a gtest parameter name may hold only
                           // letters, digits and underscores; "User Tables" becomes "UserTables".
                           std::string name = info.param.entry;
                           name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
                           return name;
                         });

// The only record is the pop-up, placed at the form's position plus the button's. For example, a
// form at Left 100 with the button at Left 8 puts it at X 108.
TEST_F(InfoDialog, ThePopupOpensAtTheObjectNamesButton) {
  InDialog([&](Tf_info& d) {
    ClearRecords();
    d.Button2->Click();
    std::vector<TDialogRecord> records = Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].Kind, dkPopupMenu);
    EXPECT_EQ(records[0].X, d.Left() + d.Button2->Left());
    EXPECT_EQ(records[0].Y, d.Top() + d.Button2->Top());
  });
}

TEST_F(InfoDialog, ObjectTextOfAProcedureViewOrRuleShowsItsSource) {
  InDialog([&](Tf_info& d) {
    ChooseObjects(d, "Procedures");
    Select(d, "p_keys");
    d.Button1->Click();
    // The stored source is compared after Trim, so only its surrounding blanks may differ.
    EXPECT_EQ(Trim(d.m_text->Text()), "create procedure p_keys as select k from t_keys");
    ChooseObjects(d, "Views");
    Select(d, "v_keys");
    d.Button1->Click();
    EXPECT_EQ(Trim(d.m_text->Text()), "create view v_keys as select k from t_keys");
  });
}

// t_keys has two columns, so its text has at least five lines: the CREATE TABLE line, "(", one
// line per column, and ")". The k column's line starts with a space.
TEST_F(InfoDialog, ObjectTextOfAUserOrSystemTableShowsItsCreateTableText) {
  InDialog([&](Tf_info& d) {
    ChooseObjects(d, "User Tables");
    Select(d, "t_keys");
    d.Button1->Click();
    std::vector<String> lines = d.m_text->LinesStrings();
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], "CREATE TABLE t_keys");
    EXPECT_EQ(lines[1], "(");
    EXPECT_EQ(lines[2].substr(0, 2), " k");
    EXPECT_EQ(lines.back(), ")");
    ChooseObjects(d, "System Tables");
    Select(d, "sysobjects");
    d.Button1->Click();
    EXPECT_EQ(d.m_text->LinesStrings().at(0), "CREATE TABLE sysobjects");
  });
}

// Databases does not set the kind, so it is still -1. Object Text then leaves m_text as it was and
// shows nothing, even with "master" selected.
TEST_F(InfoDialog, ObjectTextBeforeAnyPopupEntryDoesNothingEvenWithAnEntrySelected) {
  InDialog([&](Tf_info& d) {
    d.Button3->Click();
    Select(d, "master");
    d.m_text->SetText("untouched");
    ClearRecords();
    d.Button1->Click();
    EXPECT_EQ(d.m_text->Text(), "untouched");
    EXPECT_TRUE(Records().empty());
  });
}

// Procedures sets kind 1, but nothing is selected. Neither Object Text nor Index Columns changes
// m_text.
TEST_F(InfoDialog, ObjectTextWithNoEntrySelectedDoesNothing) {
  InDialog([&](Tf_info& d) {
    ChooseObjects(d, "Procedures");
    d.m_text->SetText("untouched");
    d.Button1->Click();
    d.Button10->Click();
    EXPECT_EQ(d.m_text->Text(), "untouched");
  });
}

// A list button keeps the kind, so after Databases the kind is still 4. Selecting the database
// "master" then makes Object Text ask for a table by that name.
TEST_F(InfoDialog, ObjectTextOnADatabaseNameAfterUserTablesAsksForATable) {
  InDialog([&](Tf_info& d) {
    ChooseObjects(d, "User Tables");
    d.Button3->Click();
    ASSERT_EQ(d.ObjectKind(), 4);
    Select(d, "master");
    ClearRecords();
    d.m_text->SetText("before");
    // The kind is still 4: a CREATE TABLE text is asked for, the server
    // knows no table of that name, its error goes to the message window
    // and the command ends silently (an object text would have been
    // refused with the component's exception instead).
    EXPECT_THROW(d.Button1->Click(), EAbort);
    // The failed command leaves m_text as it was.
    EXPECT_EQ(d.m_text->Text(), "before");
    std::vector<TDialogRecord> records = Records();
    ASSERT_FALSE(records.empty());
    // The first dialog shown is a modal form of class Tf_ctlib_message.
    EXPECT_EQ(records[0].Kind, dkModalForm);
    EXPECT_EQ(records[0].ClassName, "Tf_ctlib_message");
  });
}

// ix_k is built on (k, v), so Index Columns lists k and then v, each compared after Trim.
TEST_F(InfoDialog, IndexColumnsListsTheKeyColumnsOfTheSelectedIndex) {
  InDialog([&](Tf_info& d) {
    d.Button8->Click();
    Select(d, "t_keys.ix_k");
    d.Button10->Click();
    std::vector<String> lines;
    for (const String& line : d.m_text->LinesStrings()) lines.push_back(Trim(line));
    EXPECT_EQ(lines, (std::vector<String>{"k", "v"}));
  });
}

}  // namespace
}  // namespace demotest
