// Plug-in code that reaches the stand-in host and the operating system: the
// include rule must refuse both.
#include <unistd.h>

#include "standin/main_loop.h"
