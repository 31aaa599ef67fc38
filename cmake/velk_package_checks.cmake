# Read by cpack before it builds the Debian package. CPack computes the package's Depends with
# dpkg-shlibdeps (from dpkg-dev) and inspects the executables with file; without dpkg-shlibdeps it
# would still write a package, with no dependencies, that fails on a machine lacking libyaml. Stop
# with a clear message instead.
if(CPACK_GENERATOR STREQUAL "DEB")
  # A program is a file that may be executed, not merely read.
  cmake_policy(SET CMP0109 NEW)
  set(velk_missing_programs "")
  set(velk_missing_packages "")
  foreach(program_and_package IN ITEMS "file=file" "dpkg-shlibdeps=dpkg-dev")
    string(REPLACE "=" ";" program_and_package "${program_and_package}")
    list(GET program_and_package 0 program)
    list(GET program_and_package 1 package)
    find_program(velk_found_${program} ${program})
    if(NOT velk_found_${program})
      list(APPEND velk_missing_programs ${program})
      list(APPEND velk_missing_packages ${package})
    endif()
  endforeach()
  if(velk_missing_programs)
    list(JOIN velk_missing_programs " and " velk_missing_programs)
    list(JOIN velk_missing_packages " " velk_missing_packages)
    message(FATAL_ERROR "The Debian package's dependencies are computed with ${velk_missing_programs}, "
                        "which cannot be found: apt-get install ${velk_missing_packages}")
  endif()
endif()
