// The demonstration's test environment: a fresh embedded server in a
// temporary SYBASE folder (its interfaces file at SYBASE/INI/SQL.INI, the
// server named DEMO, the sa login and the database demo1 beside master),
// the main window Tf_main made and shown as the program makes it, and one
// stand-in for the user that answers every modal form, message box, open
// dialog and pop-up menu the windows show.
//
// The login dialog is confirmed as it comes; any other modal form goes to
// the test's InDialog handler while it is shown, so that the test drives
// the dialog's real controls and then lets it close.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "DialogSeam.h"
#include "EmbeddedServer.h"
#include "u_main.h"

namespace demotest {

inline constexpr const char* kServer = "DEMO";
inline constexpr const char* kPassword = "Demo-Test-pw-41";

class DemoTest : public ::testing::Test {
 protected:
  // The interfaces file's sections; an empty list makes a file that names
  // no server.
  virtual std::vector<testsupport::InterfacesSection> Sections() const { return {{kServer, ""}}; }

  void SetUp() override;
  void TearDown() override;

  // Logs in through the login panel: the password typed, Connect pressed,
  // the login dialog confirmed.
  void Connect();
  // Runs a batch on the window's connection, reading it to the end.
  void Run(const String& sql);
  // Column 1 of every row of a query on the window's connection, trimmed.
  std::vector<String> Column1(const String& sql);

  // Shows the dialog of a menu command; `inDialog` gets the dialog while it
  // is shown (forms the dialog opens in turn are confirmed). Whether the
  // dialog was shown.
  bool OpenDialog(TMenuItem* command, const std::function<void(TCustomForm&)>& inDialog);
  TMenuItem* MenuEntry(const String& caption) const;

  // The texts of the message boxes shown so far, in order.
  std::vector<String> Boxes() const;
  std::vector<TDialogRecord> Records() const { return FDialogs.Records(); }
  void ClearRecords() { FDialogs.Clear(); }

  // What the user chooses in the next open dialog (empty: cancel).
  String OpenFileAnswer;
  // What the user does with the next pop-up menu.
  std::function<void(TDialogRequest&)> PopupAnswer;
  // Whether the login dialog is confirmed (else cancelled).
  bool ConfirmLogin = true;
  // Run while a message box is shown, before it is answered: what a real
  // box does to the window behind it (it takes the focus).
  std::function<void()> WhileMessageBoxShown;

  std::unique_ptr<testsupport::EmbeddedServer> Server;
  Tf_main* Form = nullptr;
  // A path in the test's own folder.
  String PathOf(const String& name) const { return Server->Directory() + "/" + name; }

 private:
  int Answer(TDialogRequest& request);
  TDialogRecorder FDialogs;
  std::function<void(TCustomForm&)> FInDialog;
};

// The text of a file, empty when it cannot be read.
String ReadText(const String& path);

}  // namespace demotest
