// zrn export in a build without the WebM libraries (the Windows one): it says so.
#include <cstdio>

#include "tools/commands/commands.h"

namespace zarn::tools {

int RunExportCommand(int, char**) {
  std::fputs("zrn export: not in this build of zrn: writing WebM and Matroska files needs the\n"
             "Linux build (with libvpx, libopus and libmatroska).\n",
             stderr);
  return 1;
}

}  // namespace zarn::tools
