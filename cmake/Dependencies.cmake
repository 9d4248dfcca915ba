# Finds every library the program links; a missing one stops the configure step with the
# Debian package that provides it.
include(FindPkgConfig)

macro(vornv_missing what package)
  message(FATAL_ERROR "${what} not found: install the Debian package '${package}' (or run scripts/install-deps)")
endmacro()

set(VORNV_QT_COMPONENTS
  Core:qtbase5-dev Gui:qtbase5-dev Widgets:qtbase5-dev Network:qtbase5-dev DBus:qtbase5-dev
  Concurrent:qtbase5-dev Test:qtbase5-dev SerialPort:libqt5serialport5-dev
  SerialBus:libqt5serialbus5-dev Qml:qtdeclarative5-dev Multimedia:qtmultimedia5-dev
  UiTools:qttools5-dev)
foreach(entry ${VORNV_QT_COMPONENTS})
  string(REPLACE ":" ";" pair ${entry})
  list(GET pair 0 component)
  list(GET pair 1 package)
  find_package(Qt5${component} 5.15 QUIET)
  if(NOT Qt5${component}_FOUND)
    vornv_missing("Qt 5 ${component}" ${package})
  endif()
endforeach()

# The script level reads and writes zip archives with Qt's private zip classes.
find_path(QT_ZIP_PRIVATE_HEADER private/qzipreader_p.h PATHS ${Qt5Gui_PRIVATE_INCLUDE_DIRS} NO_DEFAULT_PATH)
if(NOT TARGET Qt5::GuiPrivate OR NOT QT_ZIP_PRIVATE_HEADER)
  vornv_missing("Qt 5 private Gui headers" qtbase5-private-dev)
endif()

# The script level reads zip archives itself (entry names in a chosen codec).
find_package(ZLIB QUIET)
if(NOT ZLIB_FOUND)
  vornv_missing("zlib" zlib1g-dev)
endif()

find_path(QSCINTILLA_INCLUDE_DIR Qsci/qsciscintilla.h PATHS ${Qt5Core_INCLUDE_DIRS} /usr/include/x86_64-linux-gnu/qt5)
find_library(QSCINTILLA_LIBRARY NAMES qscintilla2_qt5)
if(NOT QSCINTILLA_INCLUDE_DIR OR NOT QSCINTILLA_LIBRARY)
  vornv_missing("QScintilla" libqscintilla2-qt5-dev)
endif()

find_package(assimp QUIET)
if(NOT assimp_FOUND)
  vornv_missing("assimp" libassimp-dev)
endif()

find_package(CGAL QUIET)
if(NOT CGAL_FOUND)
  vornv_missing("CGAL" libcgal-dev)
endif()

find_package(Eigen3 3.1 QUIET NO_MODULE)
if(NOT TARGET Eigen3::Eigen)
  vornv_missing("Eigen 3" libeigen3-dev)
endif()

find_package(Boost QUIET)
if(NOT Boost_FOUND)
  vornv_missing("Boost" libboost-dev)
endif()

find_library(GMP_LIBRARY gmp)
find_path(GMP_INCLUDE_DIR gmp.h PATHS /usr/include/x86_64-linux-gnu)
if(NOT GMP_LIBRARY OR NOT GMP_INCLUDE_DIR)
  vornv_missing("GMP" libgmp-dev)
endif()
find_library(MPFR_LIBRARY mpfr)
find_path(MPFR_INCLUDE_DIR mpfr.h)
if(NOT MPFR_LIBRARY OR NOT MPFR_INCLUDE_DIR)
  vornv_missing("MPFR" libmpfr-dev)
endif()

pkg_check_modules(DXFLIB QUIET IMPORTED_TARGET dxflib)
if(NOT DXFLIB_FOUND)
  vornv_missing("dxflib" libdxflib-dev)
endif()
pkg_check_modules(QRENCODE QUIET IMPORTED_TARGET libqrencode)
if(NOT QRENCODE_FOUND)
  vornv_missing("libqrencode" libqrencode-dev)
endif()

find_package(FLEX QUIET)
if(NOT FLEX_FOUND)
  vornv_missing("flex" flex)
endif()
find_path(FLEXLEXER_INCLUDE_DIR FlexLexer.h)
if(NOT FLEXLEXER_INCLUDE_DIR)
  vornv_missing("FlexLexer.h" libfl-dev)
endif()
find_package(BISON 3.0 QUIET)
if(NOT BISON_FOUND)
  vornv_missing("bison" bison)
endif()

find_package(GTest QUIET)
if(NOT GTest_FOUND)
  vornv_missing("GoogleTest" libgtest-dev)
endif()
if(VORNV_BUILD_BENCH)
  find_package(benchmark QUIET)
  if(NOT benchmark_FOUND)
    vornv_missing("Google Benchmark" libbenchmark-dev)
  endif()
endif()
