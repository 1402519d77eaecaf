#include "convert/conversion_context.h"

#include <cstring>
#include <new>

#include "base/memory.h"

namespace zarn {

ConversionContext& DefaultConversionContext() {
  // Built at first use and kept for the life of the process; nothing in it needs a
  // destructor (the scratch lines are left to the end of the process, as designed).
  static ConversionContext context{};
  return context;
}

ConversionContext* CreateConversionContext(const Allocator* allocator) {
  void* memory = Allocate(allocator, static_cast<std::uint32_t>(sizeof(ConversionContext)));
  if (!memory) return nullptr;
  auto* context = new (memory) ConversionContext{};
  context->allocator = allocator;
  return context;
}

void DestroyConversionContext(ConversionContext* context) {
  if (!context) return;
  Free(context->cursors.scratch[0]);
  Free(context->cursors.scratch[1]);
  Free(context);
}

void ResetConversionTuning(ConversionContext& context) {
  std::memset(context.votes, 0, sizeof context.votes);
  context.cursors.doublingMeasuring = false;
}

}  // namespace zarn
