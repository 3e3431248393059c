// The system's file calls as the tool's input and output use them, on
// POSIX systems and on Windows (where a file is opened as bytes).
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <signal.h>
#endif

#ifndef O_BINARY
#define O_BINARY 0
#endif
