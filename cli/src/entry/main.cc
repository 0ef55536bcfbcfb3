/*
 * Passes the program's result straight to the step that turns it into an exit status.
 */
#include "entry/run_main.h"

int main(int argc, char** argv) { return cli::finish(cli::run_main(argc, argv)); }
