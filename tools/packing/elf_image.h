// What zrn reads of a Linux executable (the ELF layout): where the image the loader and
// the tools know ends, so that what follows it is data attached to the file. Every count
// and offset is checked against the file.
#pragma once
#include <cstdint>
#include <string>

#include "tools/common/input_file.h"

namespace zarn::tools {

// True when the file starts with the ELF identification.
bool LooksLikeElf(InputFile& file);

// The end of the ELF header, the program and section header tables, every segment's file
// data and every section's data. False with *error (a sentence) when the headers are
// damaged or point past the end of the file.
bool ReadElfImageEnd(InputFile& file, std::uint64_t* imageEnd, std::string* error);

}  // namespace zarn::tools
