# The finish-install program copies what one listing of its folder holds,
# "." and ".." among them, and the listing has room for a fixed number of
# names: a file past them would silently not be installed. Run with
#   cmake -DFOLDER=<installation folder> -DHEADER=<install_system.h> -P check_installer_count.cmake
file(STRINGS ${HEADER} line REGEX "kInstallListSize = [0-9]+")
string(REGEX MATCH "kInstallListSize = [0-9]+" room "${line}")
string(REGEX MATCH "[0-9]+" room "${room}")
file(GLOB entries LIST_DIRECTORIES true ${FOLDER}/*)
list(LENGTH entries count)
math(EXPR listed "${count} + 2")
if(NOT room OR listed GREATER room)
  message(FATAL_ERROR "The installation folder holds ${count} files, ${listed} names with the two "
                      "dot entries, and the finish-install program lists ${room}")
endif()
