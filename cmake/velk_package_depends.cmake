# Run by cpack after it wrote the Debian package: a package whose Depends field is empty (dpkg-shlibdeps
# found nothing to say about the executable) would install and then fail to start, so it is removed
# and packaging fails.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(package MATCHES "\\.deb$")
    execute_process(COMMAND dpkg-deb --field ${package} Depends
                    OUTPUT_VARIABLE depends OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
    if(NOT status EQUAL 0 OR depends STREQUAL "")
      file(REMOVE ${package})
      message(FATAL_ERROR "${package} was written without a Depends field (dpkg-shlibdeps computed none); "
                          "it has been removed")
    endif()
  endif()
endforeach()
