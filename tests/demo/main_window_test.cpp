// The main window: its resource (size, state, layout, the script, the
// connection's stored settings), connecting and disconnecting through the
// login panel, the database list, the default script run into the grid,
// the commands that need a connection, and an interfaces file that names
// no server.
#include <algorithm>

#include "DemoFixture.h"

namespace demotest {
namespace {

// The grid's rows as the user reads them: every cell of a row after the
// line-number column, joined by "|", trailing empty cells dropped.
std::vector<String> GridRows(const TCTLibGrid& grid) {
  std::vector<String> rows;
  for (int r = 0; r < grid.RowCount(); ++r) {
    String row;
    // `last` moves left from the last column past empty cells. For example, cells
    // "1","f1","f2","","" give "f1|f2". A row with no text after column 0 gives "", because `last`
    // stops at 0 and the join loop does not run.
    int last = grid.ColCount() - 1;
    while (last >= 1 && grid.Cells(last, r).empty()) --last;
    for (int c = 1; c <= last; ++c) row += (c > 1 ? "|" : "") + Trim(grid.Cells(c, r));
    rows.push_back(row);
  }
  return rows;
}

using MainWindow = DemoTest;

// The window opens maximised. Only after it is restored does it take the designed 586 by 479.
TEST_F(MainWindow, StartsMaximisedWithNoCaptionAndRestoresToItsDesignedSize) {
  EXPECT_EQ(Form->Caption(), "");
  EXPECT_EQ(Form->WindowState(), wsMaximized);
  EXPECT_EQ(Form->Menu(), Form->MainMenu1);
  EXPECT_EQ(Form->Font().Name(), "MS Sans Serif");
  EXPECT_EQ(Form->Font().Height(), -11);
  Form->SetWindowState(wsNormal);
  EXPECT_EQ(Form->Width(), 586);
  EXPECT_EQ(Form->Height(), 479);
}

// Each control starts where the one above ends. The grid starts at 121, the panel's height; the
// splitter at 359 = 121 + 238; the editor at 367 = 359 + 8.
TEST_F(MainWindow, PanelGridSplitterAndEditorRunFromTopToBottom) {
  Form->SetWindowState(wsNormal);
  EXPECT_EQ(Form->Panel1->Top(), 0);
  EXPECT_EQ(Form->Panel1->Height(), 121);
  EXPECT_EQ(Form->grid->Top(), 121);
  EXPECT_EQ(Form->grid->Height(), 238);
  EXPECT_EQ(Form->Splitter1->Top(), 359);
  EXPECT_EQ(Form->Splitter1->Height(), 8);
  EXPECT_EQ(Form->m_sql->Top(), 367);
  EXPECT_EQ(Form->m_sql->Top() + Form->m_sql->Height(), Form->ClientHeight()) << "the editor fills the rest";
  for (TControl* control : {static_cast<TControl*>(Form->Panel1), static_cast<TControl*>(Form->grid),
                            static_cast<TControl*>(Form->m_sql)})
    EXPECT_EQ(control->Width(), Form->ClientWidth()) << control->Name();
  // FindControl names the grid as the control that the splitter resizes.
  EXPECT_EQ(Form->Splitter1->FindControl(), Form->grid) << "the splitter sizes the grid";
}

TEST_F(MainWindow, ComponentsAreCreatedInTheResourcesOrderWithTheConnectionLast) {
  std::vector<String> order;
  for (int i = 0; i < Form->ComponentCount(); ++i) order.push_back(Form->Components(i)->Name());
  // `at` gives a component's position in creation order, or order.size() when no component has
  // that name.
  auto at = [&](const char* name) { return std::find(order.begin(), order.end(), name) - order.begin(); };
  EXPECT_EQ(at("Splitter1"), 0);
  EXPECT_LT(at("Panel1"), at("lb_databases"));
  EXPECT_LT(at("ct_clb"), at("grid"));
  EXPECT_LT(at("grid"), at("m_sql"));
  EXPECT_LT(at("m_sql"), at("query"));
  EXPECT_LT(at("query"), at("MainMenu1"));
  EXPECT_EQ(order.back(), "db");
}

// Four batches separated by "go" lines. The last batch has no "go" after it.
TEST_F(MainWindow, TheEditorHoldsTheDefaultScript) {
  const std::vector<String> script = {"select db=db_name()",
                                      "go",
                                      "",
                                      "create table #mytable(f1 int, f2 varchar(10))",
                                      "insert #mytable(f1, f2)",
                                      "  values (1,'One')",
                                      "insert #mytable(f1, f2)",
                                      "  values (2,'Two')",
                                      "select *",
                                      "from #mytable",
                                      "go",
                                      "",
                                      "declare @i int",
                                      "select @i = 99",
                                      "select i = @i",
                                      "go",
                                      "",
                                      "select name,id,type",
                                      "from sysobjects",
                                      "order by name"};
  EXPECT_EQ(Form->m_sql->LinesStrings(), script);
  EXPECT_EQ(Form->m_sql->Font().Name(), "Courier");
  EXPECT_EQ(Form->m_sql->Font().Height(), -13);
  EXPECT_EQ(Form->m_sql->ScrollBars(), ssBoth);
  EXPECT_FALSE(Form->m_sql->WordWrap());
}

// The connection's settings as stored in the resource. The password is empty and no connection is
// open at start.
TEST_F(MainWindow, TheConnectionKeepsItsStoredSettingsAndNoPassword) {
  TCTLibDatabase& db = *Form->db;
  EXPECT_EQ(String(db.DBName()), "master");
  EXPECT_EQ(String(db.UserName()), "sa");
  EXPECT_EQ(String(db.Password()), "");
  EXPECT_EQ(String(db.Rdbms()), "Sybase SQL Server");
  EXPECT_EQ(String(db.ContextName()), "default");
  EXPECT_EQ(db.ConProps(), TConProps{cpBulk_Login});
  EXPECT_EQ(db.TextSize(), 32768);
  EXPECT_EQ(db.TransLevel(), tlLevel1);
  EXPECT_EQ(db.MaxConnect(), 25);
  EXPECT_EQ(db.TimeOut(), 60);
  // The ini path is checked as stored, not as a path that must exist.
  EXPECT_EQ(db.IniFile(), "H:\\SYBASE\\INI\\SQL.INI") << "kept as stored";
  EXPECT_EQ(db.MsgDialogs(), (TMsgDialogs{mdEnhMsg, mdEnhErr}));
  EXPECT_TRUE(db.LoginPrompt());
  EXPECT_FALSE(db.Monitor());
  EXPECT_FALSE(db.Connected()) << "no connection is made at start";
  EXPECT_FALSE(Form->grid->Monitor());
  EXPECT_FALSE(Form->grid->Background());
}

// The fixture's interfaces file has one server section. The box lists just kServer, replacing
// whatever list was stored, and shows it.
TEST_F(MainWindow, TheServerBoxOffersTheInterfacesFilesServers) {
  EXPECT_EQ(Form->cb_servers->ItemsStrings(), std::vector<String>{kServer}) << "the stored list is replaced";
  EXPECT_EQ(Form->cb_servers->Text(), kServer);
  EXPECT_EQ(Form->e_username->Text(), "sa");
  EXPECT_EQ(Form->e_password->Text(), "");
  EXPECT_EQ(Form->e_password->PasswordChar(), '*');
  EXPECT_EQ(Form->lb_databases->Style(), csDropDownList);
}

// Every Hint ends with the same quoted select. After the default script runs, all four boxes are
// still empty.
TEST_F(MainWindow, TheBoxesForShowCarryTheirHintsAndStayEmpty) {
  const String select = "\"SELECT name FROM sysobjects\"";
  EXPECT_EQ(Form->lb->Hint(), "Standard Listbox. TCTLibQuery used to insert rows. " + select);
  EXPECT_EQ(Form->ct_lb->Hint(), "TCTLibListBox. " + select);
  EXPECT_EQ(Form->ct_cb->Hint(), "TCTLibComboListBox. " + select);
  EXPECT_EQ(Form->ct_clb->Hint(), "TCTChkLibListBox. " + select + ". The records where type=U are checked");
  EXPECT_EQ(Form->grid->Hint(), "TCTGrid");
  Connect();
  Form->btn_execute->Click();
  EXPECT_EQ(Form->lb->Count(), 0);
  EXPECT_EQ(Form->ct_lb->Count(), 0);
  EXPECT_EQ(Form->ct_cb->Items().Count(), 0);
  EXPECT_EQ(Form->ct_clb->Count(), 0);
}

// Typing the password and clicking Connect shows exactly one dialog, the login dialog. The
// database list is sorted, so demo1 comes before master. Showing demo1 does not move the
// connection away from master.
TEST_F(MainWindow, ConnectingThroughTheLoginPanelShowsTheDatabaseAndListsTheDatabases) {
  Form->e_password->WSTextEdited(kPassword);
  Form->btn_connect->Click();
  ASSERT_TRUE(Form->db->Connected());
  EXPECT_EQ(Form->btn_connect->Caption(), "DisConnect");
  EXPECT_EQ(Form->Caption(), "Quorrin - Connected to master");
  EXPECT_EQ(Form->lb_databases->ItemsStrings(), (std::vector<String>{"demo1", "master"})) << "in name order";
  EXPECT_EQ(Form->lb_databases->Text(), "demo1") << "the first is shown";
  EXPECT_EQ(String(Form->db->DBName()), "master") << "showing it does not switch the connection";
  EXPECT_EQ(Column1("select db_name()"), std::vector<String>{"master"});
  std::vector<TDialogRecord> records = Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].ClassName, "TCTPasswordDlg") << "every connect shows the login dialog";
}

// After disconnecting, the two database names stay listed. Choosing one neither reconnects nor
// changes the caption.
TEST_F(MainWindow, DisconnectingKeepsTheDatabaseListAndChoosingInItChangesNothing) {
  Connect();
  Form->btn_connect->Click();
  EXPECT_FALSE(Form->db->Connected());
  EXPECT_EQ(Form->btn_connect->Caption(), "Connect");
  EXPECT_EQ(Form->Caption(), "Quorrin - NOT Connected");
  EXPECT_EQ(Form->lb_databases->Items().Count(), 2);
  Form->lb_databases->WSItemSelected(1);
  EXPECT_EQ(Form->Caption(), "Quorrin - NOT Connected");
  EXPECT_FALSE(Form->db->Connected());
}

// The same menu entry connects when disconnected and disconnects when connected, like the button.
TEST_F(MainWindow, TheMenuEntryConnectsAndDisconnectsAsTheButtonSays) {
  Form->e_password->WSTextEdited(kPassword);
  MenuEntry("&Connect/DisConnect")->Click();
  EXPECT_TRUE(Form->db->Connected());
  MenuEntry("&Connect/DisConnect")->Click();
  EXPECT_FALSE(Form->db->Connected());
  EXPECT_EQ(Form->btn_connect->Caption(), "Connect");
}

// With the list in name order, index 1 is master and index 0 is demo1. Only demo1 switches the
// connection.
TEST_F(MainWindow, ChoosingADatabaseSwitchesTheConnectionAndTheCaption) {
  Connect();
  Form->lb_databases->WSItemSelected(1);  // master, where the connection is
  EXPECT_EQ(Form->Caption(), "Quorrin - Connected to master");
  Form->lb_databases->WSItemSelected(0);
  EXPECT_EQ(String(Form->db->DBName()), "demo1");
  EXPECT_EQ(Form->Caption(), "Quorrin - Connected to demo1");
  EXPECT_EQ(Column1("select db_name()"), std::vector<String>{"demo1"});
}

// A wrong password raises "Could not login to Server". The caption stays "" and no databases are
// listed, unlike a cancelled login, which sets the NOT Connected caption.
TEST_F(MainWindow, AFailedLoginRaisesAndLeavesTheCaptionsAsTheyWere) {
  Form->e_password->WSTextEdited("not-the-password");
  try {
    Form->btn_connect->Click();
    FAIL() << "the failed login did not raise";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Could not login to Server");
  }
  EXPECT_FALSE(Form->db->Connected());
  EXPECT_EQ(Form->btn_connect->Caption(), "Connect");
  EXPECT_EQ(Form->Caption(), "");
  EXPECT_EQ(Form->lb_databases->Items().Count(), 0);
}

// ConfirmLogin false cancels the login dialog. Connect then returns without an exception, and the
// caption says NOT Connected.
TEST_F(MainWindow, ALoginCancelledInTheDialogReturnsQuietlyNotConnected) {
  ConfirmLogin = false;
  Form->e_password->WSTextEdited(kPassword);
  Form->btn_connect->Click();
  EXPECT_FALSE(Form->db->Connected());
  EXPECT_EQ(Form->btn_connect->Caption(), "Connect");
  EXPECT_EQ(Form->Caption(), "Quorrin - NOT Connected");
}

// Each batch adds a blank row, a header row, its data rows and a count row. For example, the first
// batch gives "", "db", "master", "(1 rows affected)". The fixed part has 15 rows and ends with
// the fourth header.
TEST_F(MainWindow, TheDefaultScriptRunsIntoTheGridAsFourBatches) {
  Connect();
  Form->btn_execute->Click();
  std::vector<String> rows = GridRows(*Form->grid);
  std::vector<String> expected = {"",   "db", "master", "(1 rows affected)", "",  "f1|f2", "1|One", "2|Two",
                                  "(2 rows affected)", "", "i", "99", "(1 rows affected)", "", "name|id|type"};
  ASSERT_GE(rows.size(), expected.size());
  EXPECT_EQ(std::vector<String>(rows.begin(), rows.begin() + expected.size()), expected);
  // The fourth batch lists every object of master in name order, then its count.
  std::vector<String> objects = Column1("select name from sysobjects order by name");
  ASSERT_FALSE(objects.empty());
  std::vector<String> names;
  // Object names are taken from the rows after the fixed part, up to the first row without "|";
  // each name is the text before its first "|".
  for (std::size_t i = expected.size(); i < rows.size() && rows[i].find('|') != String::npos; ++i)
    names.push_back(rows[i].substr(0, rows[i].find('|')));
  EXPECT_EQ(names, objects);
  // With N objects, the count row sits at index 15 + N.
  EXPECT_EQ(rows[expected.size() + objects.size()], "(" + IntToStr(objects.size()) + " rows affected)");
  EXPECT_TRUE(Boxes().empty());
}

// The Execute menu entry shows one "Not connected" box and leaves the grid unchanged.
TEST_F(MainWindow, ExecuteBeforeConnectingAnswersNotConnectedAndLeavesTheGrid) {
  std::vector<String> before = GridRows(*Form->grid);
  MenuEntry("E&xecute")->Click();
  EXPECT_EQ(Boxes(), std::vector<String>{"Not connected"});
  EXPECT_EQ(GridRows(*Form->grid), before);
}

// Before any connection, each dialog command shows no dialog. It shows exactly one box, with the
// text, window caption and exclamation/OK flags checked below.
TEST_F(MainWindow, EachDialogCommandBeforeConnectingAnswersYouHaveToConnectFirst) {
  for (const char* caption : {"CTLibBulk", "CTTable", "Object Info", "CTLibFunctions"}) {
    SCOPED_TRACE(caption);
    ClearRecords();
    bool shown = OpenDialog(MenuEntry(caption), [](TCustomForm&) {});
    EXPECT_FALSE(shown);
    EXPECT_EQ(Boxes(), std::vector<String>{"You have to connect first"});
    ASSERT_EQ(Records().size(), 1u);
    EXPECT_EQ(Records()[0].Box.Caption, "Quorrin");
    EXPECT_EQ(Records()[0].Box.Flags, UINT(MB_ICONEXCLAMATION | MB_OK));
  }
}

// Eight top-level commands in this order, none of them with a submenu.
TEST_F(MainWindow, TheMenuBarHoldsTheEightCommands) {
  std::vector<String> captions;
  TMenuItem* root = Form->MainMenu1->Items();
  for (int i = 0; i < root->Count(); ++i) {
    captions.push_back(root->Items(i)->Caption());
    EXPECT_EQ(root->Items(i)->Count(), 0) << "no submenu";
  }
  std::vector<String> expected = {"Close",       "&Connect/DisConnect", "E&xecute", "CTLibBulk",
                                  "CTTable",     "Object Info",         "CTLibFunctions", "&About"};
  EXPECT_EQ(captions, expected);
}

// The menu entry and the button each show the same text, once per click. The text is a single
// line.
TEST_F(MainWindow, AboutShowsTheOneLineDescription) {
  MenuEntry("&About")->Click();
  Form->btn_about->Click();
  EXPECT_EQ(Boxes(), (std::vector<String>{QuorrinAboutText, QuorrinAboutText}));
  EXPECT_EQ(String(QuorrinAboutText).find('\n'), String::npos);
}

// Close both disconnects and hides the window.
TEST_F(MainWindow, CloseDisconnectsAndClosesTheWindow) {
  Connect();
  Form->btn_close->Click();
  EXPECT_FALSE(Form->db->Connected());
  EXPECT_FALSE(Form->Visible());
}

// An interfaces file that names no server: the box starts empty, and a
// server name the user types connects once the library finds it.
class EmptyInterfacesFile : public DemoTest {
 protected:
  // No server sections, so the interfaces file starts empty.
  std::vector<testsupport::InterfacesSection> Sections() const override { return {}; }
};

// The box, its text and the connection's server list all start empty. The server's section is
// written only later, as a whole new file.
TEST_F(EmptyInterfacesFile, TheServerBoxIsEmptyAndATypedNameConnects) {
  EXPECT_EQ(Form->cb_servers->Items().Count(), 0);
  EXPECT_EQ(Form->cb_servers->Text(), "");
  EXPECT_EQ(Form->db->ServerList().Count(), 0);
  // The server's section arrives after the start, as another program writes it.
  testsupport::WriteWholeFile(Server->InterfacesFile(),
                              String("[") + kServer + "]\nquery=EMBEDDED," + Server->DataDirectory() + "\n");
  // The name is typed into the box, not chosen from the list.
  Form->cb_servers->WSTextEdited(kServer);
  Connect();
  EXPECT_EQ(String(Form->db->ServerName()), kServer);
  EXPECT_EQ(Form->Caption(), "Quorrin - Connected to master");
}

}  // namespace
}  // namespace demotest
