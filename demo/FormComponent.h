// The demonstration's forms bind their fields to the components their form
// resources create, by name, once the resource has been read.
#pragma once

#include <cassert>

#include "Component.h"

// The component called Name on Form, as T. The resources are compiled into
// the program, so a missing or mistyped component is a programming error.
template <class T>
T* FormComponent(TComponent& form, const char* name) {
  T* component = dynamic_cast<T*>(form.FindComponent(name));
  assert(component && "the form's resource names every component");
  return component;
}
