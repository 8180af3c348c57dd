// fsdump: see tools/fsdump/fsdump.h.
#include <cstdio>

#include "tools/fsdump/fsdump.h"

// Hands the command line and the standard streams to FsDumpMain, whose result becomes the exit
// status.
int main(int argc, char** argv) { return zova::FsDumpMain(argc, argv, stdout, stderr); }
