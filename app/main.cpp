#include <csignal>

#include "app/cli.h"

int main(int argc, char** argv) {
    // A reader that goes away (`corvexin correct | head`) must not end a run
    // halfway through the libraries; writes to it just fail.
    std::signal(SIGPIPE, SIG_IGN);
    return corvexin::app::run(argc, argv);
}
