// sysdbmake: makes a new database (or upgrades an older one) in a database home.
#include "tools/sysdbmake/command_line.h"

int main(int argc, char** argv) { return tavik::sysdbmake::FinishCommand(parse_and_exec(argc, argv)); }
