#ifndef ZU_CONTAINER_H
#define ZU_CONTAINER_H
#include "zu/api.h"
#endif
