// The subcommands of the zrn command. Each takes its own arguments with argv[0] the
// subcommand's name, handles --help itself, and returns the process exit code.
#pragma once

namespace zarn::tools {

int RunInfoCommand(int argc, char** argv);
int RunOptionsCommand(int argc, char** argv);
int RunDecodeCommand(int argc, char** argv);
int RunEncodeCommand(int argc, char** argv);
int RunPackCommand(int argc, char** argv);
// Builds without the WebM libraries (the Windows one) have an export that says so.
int RunExportCommand(int argc, char** argv);

}  // namespace zarn::tools
