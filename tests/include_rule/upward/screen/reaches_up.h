#pragma once

// A screen header that reaches the module above it: the include rule must
// refuse it.
#include "plugin/module.h"
