# Fails with a clear message when NSIS is missing (scripts/setup installs it).
if(NOT MAKENSIS OR NOT EXISTS "${MAKENSIS}")
  message(FATAL_ERROR "package: makensis not found; install the nsis package (bash scripts/setup)")
endif()
