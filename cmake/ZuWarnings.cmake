# Warning flags shared by every target of the project.
add_library(zu_warnings INTERFACE)
target_compile_options(zu_warnings INTERFACE
  -Wall -Wextra -Wshadow -Wformat=2 -Wundef
  $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor -Wold-style-cast>
  $<$<BOOL:${ZU_WERROR}>:-Werror>)
