#include "app/cli.h"

int main(int argc, char** argv) { return corvexin::app::run(argc, argv); }
