#pragma once

// Prints the stack of a test process that dies of a fatal signal (SIGSEGV, SIGBUS, SIGFPE,
// SIGILL, SIGABRT) to stderr before it dies as it would have. Qt Quick Test runners have no
// handler of their own, and a crash on a build machine otherwise leaves nothing but its name.
// Addresses inside the test executable come as offsets: `addr2line -Cfe <binary> <offset>`
// turns them into lines on a build of the same commit. Does nothing under the sanitizers,
// which report crashes themselves, and on systems without <execinfo.h>.
void installCrashReport();
