# Run by `cmake --install`: writes the desktop entry with the installed program's full path,
# taken from the prefix of this install (so `--prefix` is honoured). The path is quoted and
# escaped as the autostart entry's Exec value is (platform/autostart.cpp).
#   QUORVALE_DESKTOP_TEMPLATE  the entry with @QUORVALE_EXEC@ in it
#   QUORVALE_BINDIR, QUORVALE_DATADIR  install folders relative to the prefix
set(program "${CMAKE_INSTALL_PREFIX}/${QUORVALE_BINDIR}/quorvale")
string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" quoted "${program}")
set(QUORVALE_EXEC "\"${quoted}\"")
string(REPLACE "%" "%%" QUORVALE_EXEC "${QUORVALE_EXEC}")
string(REPLACE "\\" "\\\\" QUORVALE_EXEC "${QUORVALE_EXEC}")
set(target "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${QUORVALE_DATADIR}/applications/quorvale.desktop")
message(STATUS "Installing: ${target}")
configure_file("${QUORVALE_DESKTOP_TEMPLATE}" "${target}" @ONLY)
