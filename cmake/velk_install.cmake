# What `cmake --install` puts in place for the command-line tool (the "velk" component, which the
# Debian package holds): the executable, the manual page, the completion scripts where each shell
# looks by default (elvish and PowerShell have no such place), the README and the licence.
set(VELK_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/velk)

install(TARGETS velk RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT velk)
install(FILES ${VELK_MAN_PAGE}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT velk)

install(FILES ${VELK_COMPLETIONS_DIR}/velk
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT velk)
# Debian's zsh reads packaged functions from vendor-completions; elsewhere zsh reads site-functions.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(VELK_ZSH_DIR ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
else()
  set(VELK_ZSH_DIR ${CMAKE_INSTALL_DATADIR}/zsh/site-functions)
endif()
install(FILES ${VELK_COMPLETIONS_DIR}/_velk DESTINATION ${VELK_ZSH_DIR} COMPONENT velk)
install(FILES ${VELK_COMPLETIONS_DIR}/velk.fish
        DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d COMPONENT velk)
install(FILES ${VELK_COMPLETIONS_DIR}/velk.elv ${VELK_COMPLETIONS_DIR}/velk.ps1
        DESTINATION ${CMAKE_INSTALL_DATADIR}/velk/completions COMPONENT velk)

install(FILES README.md LICENSE DESTINATION ${VELK_DOC_DIR} COMPONENT velk)

# The MCP server goes with the tool: the same component, so the Debian package holds it too.
install(TARGETS velk-mcp RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT velk)
install(FILES ${VELK_MCP_MAN_PAGE}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT velk)
