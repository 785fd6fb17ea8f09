// The test program's windowing system: one Qt application for the process,
// made by Application->Initialize on the offscreen platform before the first
// test, and the probe forms the tests build from their resources.
#pragma once

#include <gtest/gtest.h>

#include "ComCtrls.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "Menus.h"
#include "StdCtrls.h"

// A login dialog like the client library's: labels, edits, combo boxes and
// buttons with default and cancel roles, from its compiled resource.
class Tf_probe_login : public TForm {
 public:
  explicit Tf_probe_login(TComponent* owner);
  TLabel* Label1() const;
  TEdit* Password() const;
  TEdit* username() const;
  TComboBox* server() const;
  TComboBox* rdbms() const;
  TButton* OKBtn() const;
  TButton* CancelBtn() const;

  void FormActivate(TObject* Sender);
  void serverChange(TObject* Sender);
  int Activations = 0;
};

// A monitor-like window: tool bar, panel, list, splitter and memo aligned,
// with a menu bar and a pop-up menu.
class Tf_probe_layout : public TForm {
 public:
  explicit Tf_probe_layout(TComponent* owner);
  template <class T>
  T* Find(const char* name) const {
    return dynamic_cast<T*>(FindComponent(name));
  }
  void ExitClick(TObject* Sender);
  int Exits = 0;
};
