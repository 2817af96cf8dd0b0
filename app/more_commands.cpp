/*
 * Registers the session subcommand, which writes into the caller's exit code.
 */
#include "app/commands.h"
#include "app/session_command.h"

namespace corvexin::app {

void addMoreCommands(CLI::App& cli, int& exit_code) { addSessionCommand(cli, exit_code); }

}  // namespace corvexin::app
