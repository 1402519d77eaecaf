// Everything a conversion keeps between and during its calls: the colour tables, the
// cursors and selected routines, the scratch lines, the tuning votes of every family and
// the vector forms in use. Conversions on one context must not run at the same time;
// conversions on different contexts may run on different threads.
#pragma once
#include <cstdint>

#include "convert/colour_tables.h"
#include "convert/convert_picture.h"
#include "convert/converter_family.h"

namespace zarn {

struct Allocator;
struct VectorFormRoutines;

struct ConversionContext {
  ColourTables tables;
  ConversionCursors cursors;
  FamilyVotes votes[FamilyCount];
  // The vector forms in use, taken by PrepareColourTables for each conversion.
  const VectorFormRoutines* forms;
  // Where the scratch lines come from; null: the system's memory.
  const Allocator* allocator;
};

// The process-wide context: the one the player's conversions share.
ConversionContext& DefaultConversionContext();
inline ConversionContext& ContextOrDefault(ConversionContext* context) {
  return context ? *context : DefaultConversionContext();
}

// Clears every vote word and age of every family, so that tuning starts afresh.
void ResetConversionTuning(ConversionContext& context);

}  // namespace zarn
