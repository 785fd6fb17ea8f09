// Tf_vorbiskabout: Vorbisk's about box, with the program's name, version
// and a link to its web page (TFennicURLLabel). Created for each About
// command and freed when it closes. Relies on the vcl forms and controls.
#pragma once

#include "ExtCtrls.h"
#include "FennicURLLabel.h"
#include "Forms.h"
#include "StdCtrls.h"

class Tf_vorbiskabout : public TForm {
 public:
  explicit Tf_vorbiskabout(TComponent* owner);

  TPanel* Panel1 = nullptr;
  TImage* Image1 = nullptr;
  TLabel* lab_comp_name = nullptr;
  TLabel* lab_txt_comp_version = nullptr;
  TLabel* lab_comp_version = nullptr;
  TLabel* Label1 = nullptr;
  TFennicURLLabel* FennicURLLabel1 = nullptr;
  TButton* btn_ok = nullptr;

  void btn_okClick(TObject* Sender);
};

extern Tf_vorbiskabout* f_vorbiskabout;
