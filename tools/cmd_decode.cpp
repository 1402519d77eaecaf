// Placeholder until the decode command is built.
#include <cstdio>

#include "tools/commands.h"

namespace zarn::tools {

int RunDecodeCommand(int, char**) {
  std::fputs("zrn: 'decode' is not available yet\n", stderr);
  return 1;
}

}  // namespace zarn::tools
