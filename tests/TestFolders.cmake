# One test program per test folder: every <folder>/*_test.cpp is compiled into the folder's
# program, so that the libraries (the browser engine above all) are linked once per folder,
# not once per file. gtest_discover_tests still lists every test by name and ctest runs each
# in a process of its own. New files are picked up by the glob.
#
# A file that brings its own main() (for example one that starts its program again as a
# helper process) stays a program of its own, named after the file, with the same settings.
#
#   quorvin_split_tests(<folder> <shared-var> <own-main-var>)
function(quorvin_split_tests folder shared_var own_var)
  file(GLOB sources CONFIGURE_DEPENDS ${folder}/*_test.cpp)
  set(shared "")
  set(own "")
  foreach(src ${sources})
    file(STRINGS ${src} mains REGEX "^[ \t]*int[ \t]+main[ \t]*\\(")
    if(mains)
      list(APPEND own ${src})
    else()
      list(APPEND shared ${src})
    endif()
  endforeach()
  set(${shared_var} ${shared} PARENT_SCOPE)
  set(${own_var} ${own} PARENT_SCOPE)
endfunction()
