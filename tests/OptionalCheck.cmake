include_guard(GLOBAL)

# tile2udim_check(NAME NEEDS VARIABLES COMMAND...): the test NAME runs COMMAND where
# each of VARIABLES (a list of programs or files looked for with find_program or
# find_file) was found; elsewhere it passes as skipped and says that it wants NEEDS
# (the Debian packages to install).
function(tile2udim_check name needs variables)
  set(found TRUE)
  foreach(variable IN LISTS variables)
    if(NOT ${variable})
      set(found FALSE)
    endif()
  endforeach()
  if(found)
    add_test(NAME ${name} COMMAND ${ARGN})
  else()
    add_test(NAME ${name} COMMAND sh -c "echo \"skipped: needs $1, which is not installed\"; exit 77" sh "${needs}")
    set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77)
  endif()
endfunction()
