# Writes the man page zu(1) from the tool's own help: "zu --help" becomes
# the description, and "zu NAME --help" of each command that it lists a
# section of its own, kept line for line. The page and the help texts so
# have one source and cannot disagree.
#
#   cmake -DZU=<the built tool> [-DEMULATOR=<command list>] -DOUT=<zu.1> -P man_page.cmake
#
# EMULATOR runs the tool where it cannot run natively (a cross build).

# The standard output of "zu ARGS...", which must succeed.
function(zu_output out_var)
  execute_process(COMMAND ${EMULATOR} ${ZU} ${ARGN} OUTPUT_VARIABLE text RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "zu ${ARGN}: ${status}")
  endif()
  set(${out_var} "${text}" PARENT_SCOPE)
endfunction()

# text as roff that keeps its lines as they are: no filling, and nothing in
# it read as a request or an escape. Hyphens and quotes stay the ASCII
# characters, so that options can be copied from the page.
function(roff_verbatim out_var text)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REPLACE "'" "\\(aq" text "${text}")
  string(REPLACE "`" "\\(ga" text "${text}")
  string(REGEX REPLACE "(^|\n)\\." "\\1\\\\&." text "${text}")
  set(${out_var} ".nf\n${text}.fi\n" PARENT_SCOPE)
endfunction()

zu_output(version --version)
string(STRIP "${version}" version)
zu_output(tool_help --help)

# The command names: the first word of each line of the list that follows
# "Commands:" and ends at the first empty line.
string(REGEX MATCH "\nCommands:\n([^\n]+\n)+" command_list "${tool_help}")
string(REGEX MATCHALL "\n  [a-z]+ " command_words "${command_list}")

roff_verbatim(description "${tool_help}")
set(page ".TH ZU 1 \"\" \"${version}\" \"User Commands\"\n")
string(APPEND page ".SH NAME\nzu \\- work with libzu\\(aqs protocol lines\n")
string(APPEND page ".SH DESCRIPTION\n${description}")
string(APPEND page ".SH COMMANDS\n")
foreach(word IN LISTS command_words)
  string(STRIP "${word}" name)
  zu_output(help ${name} --help)
  roff_verbatim(help "${help}")
  string(APPEND page ".SS ${name}\n${help}")
endforeach()
file(WRITE ${OUT} "${page}")
