#pragma once

// A screen header that reaches the module above it, and what only hosts do to
// screens: the include rule must refuse both.
#include "host/host_side.h"
#include "plugin/module.h"
