// The built-in functions dialog: every function button shows its result in
// e_result and the statement that computed it in m_sql, with the fixed
// arguments or the edit texts; a number that is not an integer stops the
// call before any statement is sent.
#include "DemoFixture.h"
#include "u_functions.h"

namespace demotest {
namespace {

struct FunctionCase {
  const char* caption;
  TButton* Tf_functions::*button;
  const char* result;  // the result, or null when `check` gives it
  const char* check;   // a statement of the test's own whose value is the result
};

class FunctionsDialog : public DemoTest, public ::testing::WithParamInterface<FunctionCase> {
 protected:
  void SetUp() override {
    DemoTest::SetUp();
    Connect();
  }
  // Opens the dialog through its menu entry and runs `steps` on it as a Tf_functions. Afterwards
  // it expects OpenDialog to report that the dialog was shown, and the global f_functions to be
  // null again.
  void InDialog(const std::function<void(Tf_functions&)>& steps) {
    bool opened = OpenDialog(MenuEntry("CTLibFunctions"), [&](TCustomForm& form) {
      auto* dialog = dynamic_cast<Tf_functions*>(&form);
      // ASSERT_NE only leaves this lambda, so when the form is of another class the steps are
      // skipped and the failure is recorded.
      ASSERT_NE(dialog, nullptr);
      steps(*dialog);
    });
    EXPECT_TRUE(opened);
    EXPECT_EQ(f_functions, nullptr);
  }
};

TEST_P(FunctionsDialog, TheButtonShowsTheResultAndTheStatement) {
  const FunctionCase& c = GetParam();
  // A row with no fixed result runs its own `check` on the same connection and takes the first
  // value of the first column. This is for results that depend on the server, such as ids and host
  // names. at(0) throws when `check` returns no rows.
  String expected = c.result ? String(c.result) : Column1(c.check).at(0);
  InDialog([&](Tf_functions& d) {
    TButton* button = d.*c.button;
    EXPECT_EQ(button->Caption(), c.caption);
    button->Click();
    // The shown value is compared after Trim, so blanks around it do not count.
    EXPECT_EQ(Trim(d.e_result->Text()), expected);
    EXPECT_EQ(d.m_sql->Text(), d.func->Sql);
    // Ties each button to its function: for example, the caption "right" must occur in the
    // statement that func ran.
    EXPECT_NE(d.func->Sql.find(c.caption), String::npos) << d.func->Sql;
  });
  EXPECT_TRUE(Boxes().empty());
}

// Each instance is named after its caption, for example
// Buttons/FunctionsDialog.TheButtonShowsTheResultAndTheStatement/datediff. The fixed results come
// from the default edits. For example, datediff from e2 1999/11/30 to e1 1999/12/29 gives 29 days,
// and datepart gives 29, the day of e1.
INSTANTIATE_TEST_SUITE_P(
    Buttons, FunctionsDialog,
    ::testing::Values(
        FunctionCase{"col_length", &Tf_functions::Button1, nullptr, "select col_length('master..sysobjects', 'name')"},
        FunctionCase{"col_name", &Tf_functions::Button2, nullptr, "select col_name(1, 1)"},
        FunctionCase{"dateadd", &Tf_functions::Button3, nullptr, "select dateadd(day, 2, '1999/12/29')"},
        FunctionCase{"datediff", &Tf_functions::Button4, "29", nullptr},
        FunctionCase{"datename", &Tf_functions::Button5, "Wednesday", nullptr},
        FunctionCase{"datepart", &Tf_functions::Button6, "29", nullptr},
        FunctionCase{"db_id", &Tf_functions::Button7, nullptr, "select db_id()"},
        FunctionCase{"db_name", &Tf_functions::Button8, "master", nullptr},
        FunctionCase{"hextoint", &Tf_functions::Button9, "10", nullptr},
        FunctionCase{"host_id", &Tf_functions::Button10, nullptr, "select host_id()"},
        FunctionCase{"host_name", &Tf_functions::Button11, nullptr, "select host_name()"},
        FunctionCase{"inttohex", &Tf_functions::Button12, "0000000A", nullptr},
        FunctionCase{"object_id", &Tf_functions::Button13, nullptr, "select object_id('master..sysobjects')"},
        FunctionCase{"object_name", &Tf_functions::Button14, "sysobjects", nullptr},
        FunctionCase{"replicate", &Tf_functions::Button15, "**********", nullptr},
        FunctionCase{"right", &Tf_functions::Button16, "EF", nullptr},
        FunctionCase{"show_role", &Tf_functions::Button18, nullptr, "select show_role()"},
        FunctionCase{"stuff", &Tf_functions::Button19, "A*F", nullptr},
        FunctionCase{"suser_id", &Tf_functions::Button20, nullptr, "select suser_id()"},
        FunctionCase{"suser_name", &Tf_functions::Button21, "sa", nullptr},
        FunctionCase{"user_id", &Tf_functions::Button22, nullptr, "select user_id()"},
        FunctionCase{"user_name", &Tf_functions::Button23, "dbo", nullptr}),
    [](const ::testing::TestParamInfo<FunctionCase>& info) { return std::string(info.param.caption); });

using FunctionsDialogTest = FunctionsDialog;

// These are the values the form loads from its resource. The three edits are the defaults that the
// date buttons read.
TEST_F(FunctionsDialogTest, ItsResourceSetsTheDialogUpAsDesigned) {
  InDialog([](Tf_functions& d) {
    EXPECT_EQ(d.Caption(), "CTLibFunctions");
    EXPECT_EQ(d.BorderStyle(), bsDialog);
    EXPECT_EQ(d.ClientWidth(), 576);
    EXPECT_EQ(d.ClientHeight(), 318);
    EXPECT_EQ(d.e1->Text(), "1999/12/29");
    EXPECT_EQ(d.e2->Text(), "1999/11/30");
    EXPECT_EQ(d.e3->Text(), "2");
    EXPECT_EQ(d.e_result->BorderStyle(), bsNone);
    EXPECT_TRUE(d.m_sql->ReadOnly());
    EXPECT_EQ(d.m_sql->Font().Name(), "Courier New");
    EXPECT_EQ(d.m_sql->ScrollBars(), ssBoth);
    EXPECT_FALSE(d.m_sql->WordWrap());
    EXPECT_EQ(d.Button24->Caption(), "Close");
    // The component's message-dialog set is empty here. The info dialog's component has mdEnhMsg
    // and mdEnhErr.
    EXPECT_EQ(d.func->MsgDialogs(), TMsgDialogs{});
  });
}

// The edits are read when a button is clicked, not when the dialog opens. Typing new values
// changes the next result.
TEST_F(FunctionsDialogTest, TheDateButtonsReadTheEditsAsTheyStand) {
  InDialog([&](Tf_functions& d) {
    d.e1->WSTextEdited("2000/03/01");
    d.e2->WSTextEdited("2000/02/01");
    d.e3->WSTextEdited("-1");
    d.Button4->Click();
    // From 2000/02/01 to 2000/03/01 is 29 days, because February 2000 has 29 days.
    EXPECT_EQ(d.e_result->Text(), "29") << "2000 is a leap year";
    d.Button6->Click();
    // datepart now reports the day of the new e1, 2000/03/01, which is 1.
    EXPECT_EQ(d.e_result->Text(), "1");
    d.Button3->Click();
    // dateadd takes e3 as its count, here -1. The expected date is asked of the server, not
    // written in the test.
    EXPECT_EQ(d.e_result->Text(), Column1("select dateadd(day, -1, '2000/03/01')").at(0));
  });
}

// Button16 first leaves a known state: "EF" in e_result and right's statement in m_sql and
// func->Sql. After e3 becomes "two", Button3 throws EConvertError. All three still hold right's
// values, so the conversion fails before any statement is built.
TEST_F(FunctionsDialogTest, ANumberThatIsNoIntegerStopsBeforeAnyStatement) {
  InDialog([&](Tf_functions& d) {
    d.Button16->Click();
    const String sql = d.m_sql->Text();
    d.e3->WSTextEdited("two");
    EXPECT_THROW(d.Button3->Click(), EConvertError);
    EXPECT_EQ(d.e_result->Text(), "EF");
    EXPECT_EQ(d.m_sql->Text(), sql);
    EXPECT_EQ(d.func->Sql, sql) << "no statement was built";
  });
}

// The Close button sets ModalResult to mrCancel. InDialog then checks that the dialog is gone and
// f_functions is null.
TEST_F(FunctionsDialogTest, CloseClosesTheDialog) {
  InDialog([&](Tf_functions& d) {
    d.Button24->Click();
    EXPECT_EQ(d.ModalResult(), mrCancel);
  });
}

}  // namespace
}  // namespace demotest
