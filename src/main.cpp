// The program: everything is assembled in src/program.
#include "program/Program.h"

int main(int argc, char** argv) {
    return qv::ProgramMain(argc, argv);
}
