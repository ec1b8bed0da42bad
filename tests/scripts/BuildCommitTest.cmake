# cmake/BuildCommit.cmake, which writes the commit the About section shows, run
# against a throw-away checkout: "unknown" outside git, the commit's id, a mark
# for uncommitted changes, the new id after a new commit, and no rewrite when
# nothing changed (so an unchanged commit recompiles nothing).
#   cmake -DSCRIPT=<cmake/BuildCommit.cmake> -DWORK=<empty folder> -P BuildCommitTest.cmake
find_program(GIT git REQUIRED)
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/source")
set(out "${WORK}/BuildCommit.cpp")
set(failures 0)

function(generate)
  execute_process(COMMAND "${CMAKE_COMMAND}" -DSOURCE_DIR=${WORK}/source -DOUTPUT=${out} -P "${SCRIPT}"
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(SEND_ERROR "BuildCommit.cmake failed: ${rc}")
  endif()
endfunction()

function(expect_commit what expected)
  file(READ "${out}" text)
  string(REGEX MATCH "return \"([^\"]*)\"" found "${text}")
  if(NOT CMAKE_MATCH_1 STREQUAL expected)
    message(SEND_ERROR "${what}: expected \"${expected}\", got \"${CMAKE_MATCH_1}\"")
  endif()
endfunction()

function(git)
  execute_process(COMMAND "${GIT}" -C "${WORK}/source" -c user.name=Test -c user.email=test@example.org
                          -c commit.gpgsign=false ${ARGN}
                  OUTPUT_VARIABLE output OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc ERROR_QUIET)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "git ${ARGN} failed")
  endif()
  set(git_output "${output}" PARENT_SCOPE)
endfunction()

# Not a checkout (the work folder must not lie inside one: the build folder
# may, so the checkout's own commit must not be taken either).
generate()
expect_commit("outside git" "unknown")

git(init -q)
file(WRITE "${WORK}/source/a.txt" "one\n")
git(add a.txt)
git(commit -q -m one)
git(rev-parse --short=12 HEAD)
set(first "${git_output}")
generate()
expect_commit("a clean checkout" "${first}")

# Nothing changed: the file keeps its time stamp.
file(TIMESTAMP "${out}" before "%s%f")
execute_process(COMMAND "${CMAKE_COMMAND}" -E sleep 1.1)
generate()
file(TIMESTAMP "${out}" after "%s%f")
if(NOT before STREQUAL after)
  message(SEND_ERROR "an unchanged commit rewrote the file")
endif()

file(WRITE "${WORK}/source/a.txt" "two\n")
generate()
expect_commit("a changed tracked file" "${first} (modified)")

git(commit -q -a -m two)
git(rev-parse --short=12 HEAD)
set(second "${git_output}")
generate()
expect_commit("after a new commit" "${second}")

file(REMOVE_RECURSE "${WORK}")
