// The print function's view of the thread tag registry.
#pragma once

#include <cstdint>

namespace zu::log {

// The calling thread's tag numbers: from its own cache while the table has
// not changed since its last lookup, else looked up under the registry's
// mutex. False while no registry exists or when the thread is not registered.
bool find_own_thread_tag(uint32_t *first, uint32_t *second);

}  // namespace zu::log
