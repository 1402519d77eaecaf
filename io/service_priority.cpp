// The urgency rules of the two services.
#include "io/service.h"
#include "io/stream_reader.h"

namespace zarn {

std::uint32_t ReadingPriority(ServiceClient* client, std::uint32_t tick) {
  const auto* reader = static_cast<const StreamReader*>(client->context);
  if (!reader) return 0;
  std::uint32_t percent = FillPercent(*reader);
  // Less than half full: fill block after block, the emptiest ring first.
  if (percent < 50) return 0xFFFFFFFFu - percent;
  // At least half full: one block per tick, the ring served longest ago first.
  if (client->lastTick == tick) return 0;
  return 0x80000000u - client->lastTick;
}

void ReadingWork(ServiceClient* client, std::uint32_t tick) {
  auto* reader = static_cast<StreamReader*>(client->context);
  if (reader && reader->FillStep) reader->FillStep(reader);
  client->lastTick = tick;
}

std::uint32_t SoundPriority(ServiceClient* client, std::uint32_t tick) {
  if (client->lastTick == tick) return 0;
  return 0xFFFFFFFFu - client->lastTick;
}

}  // namespace zarn
