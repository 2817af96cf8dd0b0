#include "app/commands.h"

namespace corvexin::app {

void addMoreCommands(CLI::App&, int&) {}

}  // namespace corvexin::app
