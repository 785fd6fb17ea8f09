// Tf_vorbiskabout: built from its resource; OK (or Esc) closes it.
#include "u_vorbiskabout.h"

#include <cassert>

#include "Published.h"

Tf_vorbiskabout* f_vorbiskabout = nullptr;

namespace {

// Registers the URL label class and this form's class with its btn_okClick handler on the first
// call only, by initializing a function-local static; later calls do nothing.
void RegisterAboutBox() {
  static const bool done = [] {
    RegisterFennicURLLabel();
    RegisterClass<Tf_vorbiskabout, TForm>("Tf_vorbiskabout").Method("btn_okClick", &Tf_vorbiskabout::btn_okClick);
    return true;
  }();
  (void)done;
}

// Finds a component by its resource name and casts it to T; a missing or mistyped one trips the
// assert, which is gone when NDEBUG is defined.
template <class T>
T* Part(TComponent& form, const char* name) {
  T* part = dynamic_cast<T*>(form.FindComponent(name));
  assert(part && "the about box's resource names every component");
  return part;
}

}  // namespace

Tf_vorbiskabout::Tf_vorbiskabout(TComponent* owner) : TForm(owner) {
  RegisterAboutBox();
  // Registration must come first, since reading the resource needs the registered classes and
  // handler.
  ReadFormResource();
  Panel1 = Part<TPanel>(*this, "Panel1");
  Image1 = Part<TImage>(*this, "Image1");
  lab_comp_name = Part<TLabel>(*this, "lab_comp_name");
  lab_txt_comp_version = Part<TLabel>(*this, "lab_txt_comp_version");
  lab_comp_version = Part<TLabel>(*this, "lab_comp_version");
  Label1 = Part<TLabel>(*this, "Label1");
  FennicURLLabel1 = Part<TFennicURLLabel>(*this, "FennicURLLabel1");
  btn_ok = Part<TButton>(*this, "btn_ok");
}

void Tf_vorbiskabout::btn_okClick(TObject*) { Close(); }
