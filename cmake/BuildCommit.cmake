# Writes OUTPUT, a source file that defines ProductInfo::commit(), from the git
# checkout at SOURCE_DIR. Run at every build (not only at configure time) so
# that a new commit, or a change to the tracked files, shows in the next build;
# the file is rewritten only when its text changes, so an unchanged commit
# recompiles nothing.
#   cmake -DSOURCE_DIR=<checkout> -DOUTPUT=<file.cpp> -P BuildCommit.cmake
set(commit "unknown")
find_program(GIT_PROGRAM git)
if(GIT_PROGRAM)
  execute_process(COMMAND "${GIT_PROGRAM}" -C "${SOURCE_DIR}" rev-parse --show-toplevel
                  OUTPUT_VARIABLE top RESULT_VARIABLE top_result OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  file(REAL_PATH "${SOURCE_DIR}" source_real)
  if(top_result EQUAL 0)
    file(REAL_PATH "${top}" top_real)
  endif()
  # Only the source's own checkout counts: a source tree unpacked inside some
  # other repository must not take that repository's commit.
  if(top_result EQUAL 0 AND top_real STREQUAL source_real)
    execute_process(COMMAND "${GIT_PROGRAM}" -C "${SOURCE_DIR}" rev-parse --short=12 HEAD
                    OUTPUT_VARIABLE head RESULT_VARIABLE head_result OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(head_result EQUAL 0 AND head MATCHES "^[0-9a-f]+$")
      set(commit "${head}")
      # Without optional locks: a build never holds the index while the
      # developer works with git.
      execute_process(COMMAND "${GIT_PROGRAM}" --no-optional-locks -C "${SOURCE_DIR}" diff --quiet HEAD --
                      RESULT_VARIABLE diff_result OUTPUT_QUIET ERROR_QUIET)
      if(diff_result EQUAL 1)
        string(APPEND commit " (modified)")
      endif()
    endif()
  endif()
endif()

set(text "// Written by cmake/BuildCommit.cmake at build time.\n#include \"processor/ProductInfo.h\"\n\nconst char* ProductInfo::commit() noexcept { return \"${commit}\"; }\n")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUTPUT}" "${text}")
endif()
