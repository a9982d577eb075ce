// Formatting into a block of exactly the text's size.
#pragma once

#include <cstdarg>

#include "zu/api.h"

namespace zu {

// fmt applied to args in a new text from malloc, which the caller frees;
// NULL when formatting or the allocation fails. args is used up.
ZU_PRINTF(1, 0) char *format_alloc(const char *fmt, va_list args);

}  // namespace zu
