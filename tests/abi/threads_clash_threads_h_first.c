/* Must not compile, with a message that says why. */
#include <threads.h>
#include "zu/thread.h"
