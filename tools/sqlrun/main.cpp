// sqlrun: the interactive and batch SQL tool.
#include "tools/sqlrun/session/session.h"

int main(int argc, char** argv) { return tavik::sqlrun::run_program(argc, argv); }
