#include "tool/ToolRun.h"

// Stands in until the tool run (verifier, catalog store, single-file and list modes) is built; it
// replaces this file. Exits as the tool does for a file it cannot show as signed.
int RunTool(const CommandLine&) { return 255; }
