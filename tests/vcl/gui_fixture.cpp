// The probe forms of the visual tests.
#include "gui_fixture.h"



#include "Published.h"

namespace {

// This runs once during static initialization and registers both probe form classes under their
// names with TForm as the base. It also binds each handler name to its member function; the bool
// is kept only so the lambda runs.
[[maybe_unused]] const bool kRegistered = [] {
  RegisterClass<Tf_probe_login, TForm>("Tf_probe_login")
      .Method("FormActivate", &Tf_probe_login::FormActivate)
      .Method("serverChange", &Tf_probe_login::serverChange);
  RegisterClass<Tf_probe_layout, TForm>("Tf_probe_layout").Method("ExitClick", &Tf_probe_layout::ExitClick);
  return true;
}();

}  // namespace

// The form's controls come from its resource, not from code.
Tf_probe_login::Tf_probe_login(TComponent* owner) : TForm(owner) { ReadFormResource(); }

// Each accessor looks its control up by name on every call and returns null if no component has
// that name or its type differs.
TLabel* Tf_probe_login::Label1() const { return dynamic_cast<TLabel*>(FindComponent("Label1")); }
TEdit* Tf_probe_login::Password() const { return dynamic_cast<TEdit*>(FindComponent("Password")); }
TEdit* Tf_probe_login::username() const { return dynamic_cast<TEdit*>(FindComponent("username")); }
TComboBox* Tf_probe_login::server() const { return dynamic_cast<TComboBox*>(FindComponent("server")); }
TComboBox* Tf_probe_login::rdbms() const { return dynamic_cast<TComboBox*>(FindComponent("rdbms")); }
TButton* Tf_probe_login::OKBtn() const { return dynamic_cast<TButton*>(FindComponent("OKBtn")); }
TButton* Tf_probe_login::CancelBtn() const { return dynamic_cast<TButton*>(FindComponent("CancelBtn")); }

void Tf_probe_login::FormActivate(TObject*) {
  ++Activations;
  // Focus goes to the password only when both the user name and the server are filled in.
  if (!username()->Text().empty() && !server()->Text().empty()) Password()->SetFocus();
}

void Tf_probe_login::serverChange(TObject*) {
  // An empty server leaves the caption as it was.
  if (!server()->Text().empty()) SetCaption("Login to " + server()->Text());
}

Tf_probe_layout::Tf_probe_layout(TComponent* owner) : TForm(owner) { ReadFormResource(); }

void Tf_probe_layout::ExitClick(TObject*) { ++Exits; }
