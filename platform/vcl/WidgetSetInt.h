// Private to the widget sets: the inactive widget set, which the Qt one
// hands every call to while no Qt application exists.
#pragma once

#include "WidgetSet.h"

TWidgetSet& InactiveWidgetSet();

// What the inactive widget set does with the handle of a control that goes
// after the Qt one stopped (at the end of the program): the Qt widget set
// frees its record there and leaves the widget to the end of the process.
using TWSHandleRelease = void (*)(TWSHandle*);
void SetWSHandleRelease(TWSHandleRelease release);
