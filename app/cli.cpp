#include "app/cli.h"

namespace corvexin::app {

int run(int, char**) { return 0; }

}  // namespace corvexin::app
