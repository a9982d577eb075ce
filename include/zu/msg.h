#ifndef ZU_MSG_H
#define ZU_MSG_H
#include "zu/api.h"
#endif
