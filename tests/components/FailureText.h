// What a component call raises, as text, for the tests of the components:
// FailureOf<E>(action) runs the action and gives the Message() of the E it
// raises, or "(no failure)" when it raises nothing. An exception of another
// class passes through, so the test fails on it. Relies on the runtime's
// Exception classes and String.
#pragma once

#include "SysUtils.h"

inline constexpr const char* NoFailure = "(no failure)";

template <class E, class F>
String FailureOf(F action) {
  try {
    action();
  } catch (const E& e) {
    return e.Message();
  }
  return NoFailure;
}
