#pragma once
#include "tool/CommandLine.h"

// Runs single-file or list mode for a complete command line; returns the process exit code.
int RunTool(const CommandLine& commandLine);
