#ifndef ZU_IO_H
#define ZU_IO_H
#include "zu/api.h"
#endif
