/** @file
 * libzu: every public header at once.
 */
#ifndef ZU_ZU_H
#define ZU_ZU_H

#include "zu/container.h"
#include "zu/io.h"
#include "zu/log.h"
#include "zu/msg.h"
#include "zu/thread.h"
#include "zu/util.h"

#endif
