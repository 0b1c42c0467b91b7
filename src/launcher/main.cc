/*
 * Passes the command line unchanged to runLauncher; the exit status is 0 if that returns.
 */
#include "launcher/launcher.h"

int main(int argc, char** argv) { runLauncher(argc, argv); }
