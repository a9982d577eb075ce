// Thread tag registry. Until it exists no thread has a tag.
#include "log/thread_tag.h"

namespace zu::log {

bool find_thread_tag(thrd_t, uint32_t *, uint32_t *) { return false; }

}  // namespace zu::log
