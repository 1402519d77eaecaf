// The service thread's entry, shared by CreateService and the cycle.
#pragma once

namespace zarn::service_detail {

// The body of every service thread: waits one period at a time and takes a turn, until
// the wake event is signalled or the service is stopping.
void ServiceThreadMain(void* service);

}  // namespace zarn::service_detail
