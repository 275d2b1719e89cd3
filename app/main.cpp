// Process entry of qz: the command-line tool and, with -stdin, the deep-decode worker.
#include "app/entry.h"

int main(int argc, char** argv) { return qz::Main(argc, argv); }
