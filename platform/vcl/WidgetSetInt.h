// Private to the widget sets: the inactive widget set, which the Qt one
// hands every call to while no Qt application exists.
#pragma once

#include "WidgetSet.h"

TWidgetSet& InactiveWidgetSet();
