// Form resources: the platform's textual form format, read into a tree of
// components, and the table of resources compiled into the program.
//
// A resource describes one root object and, nested in it, the components it
// owns, each with its published properties in order:
//
//   object f_main: Tf_main
//     Caption = 'Quorrin - '#39'demo'#39 +
//       ' window'
//     OnCreate = FormCreate
//     object grid: TCTLibGrid
//       Options = [goFixedVertLine, goFixedHorzLine]
//       Font.Height = -12
//       PopupMenu = PopupMenu1
//     end
//   end
//
// Values are strings ('..' with '' for a quote, #13 or #$0D for a character
// code, fragments joined by adjacency or by + across lines), integers (-11,
// $00390699), floats (1.5), True and False, identifiers (enumeration members,
// colours, method and component names), sets [a, b], string lists ('a' 'b')
// and binary data { 0A1B ... } across lines.
//
// Reading creates every component with the root as owner, names it, hands it
// its enclosing component (SetParentComponent) and sets its properties
// through their setters in resource order, all with csLoading and csReading
// set; component references are resolved after the whole resource is read,
// then Loaded is called on the root and every created component in order of
// creation. Any failure raises an exception whose message names the line
// (EReadError for a fault of the text; an exception a setter raises keeps its
// class and gets the line in front of its message), after the components
// created by the reading have been freed. Relies on Component.h and
// Published.h.
#pragma once

#include <cstddef>
#include <string_view>

#include "Classes.h"
#include "Component.h"

// A resource text that cannot be read raises EReadError (Classes.h) with
// the line at fault.

// A resource compiled into the program by add_form_resources.
struct TFormResource {
  String ClassName;  // the class of its root object
  std::string_view Text;
  String FileName;  // the source file's name, for messages
};

// Enters a compiled resource; the text must live as long as the program.
// Returns false, keeping the first, when a resource for the class is already
// there.
bool RegisterFormResource(const char* className, const char* text, std::size_t length,
                          const char* fileName);

// The compiled resource of the form class `className` (compared without regard
// to case), or null.
const TFormResource* FindFormResource(const String& className);

// Reads the compiled resource of `resName` into `root`, an existing component
// of the resource's root class. EReadError "Resource X not found" when there
// is none. The root's class must be registered and fully constructed as that
// class: a form reads its resource at the end of its own constructor or
// right after it (a base-class constructor would see only the base class).
void ReadComponentRes(const String& resName, TComponent* root);

// Reads resource text into the existing `root`. `sourceName` names the text
// in messages.
void ReadComponentResText(const String& text, TComponent* root,
                          const String& sourceName = String());

// Builds a new tree from resource text: the root is created by its class name
// with `owner` and returned; the caller frees it unless owner does.
TComponent* ReadComponentFromText(const String& text, TComponent* owner,
                                  const String& sourceName = String());
