/* Must not compile: libzu's thread interface and <threads.h> together. */
#include "zu/thread.h"
#include <threads.h>
