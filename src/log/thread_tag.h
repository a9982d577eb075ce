// The print function's view of the thread tag registry.
#pragma once

#include <cstdint>

#include "zu/thread.h"

namespace zu::log {

// Looks up the tag numbers of thread self under the registry's mutex.
// False while no registry exists or when self is not registered.
bool find_thread_tag(thrd_t self, uint32_t *first, uint32_t *second);

}  // namespace zu::log
