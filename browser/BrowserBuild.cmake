# What the browser build (emcmake, Debian's emscripten) needs before the floors are defined:
# the headers of this machine's libraries, and the flags every file compiles with.
#
# em++ does not look in /usr/include, where Debian keeps Boost's and nlohmann-json's headers,
# and must not: the C library there is not the browser's. The build folder gets a folder of its
# own holding links to those two, and the targets the floors link stand for them. Only headers
# are used: Boost.Thread's recursive mutex is header-only over pthreads, which emscripten has.
find_path(TRISOLO_BOOST_HEADERS boost/version.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH
          NO_DEFAULT_PATH REQUIRED)
find_path(TRISOLO_JSON_HEADERS nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH
          NO_DEFAULT_PATH REQUIRED)
set(TRISOLO_BROWSER_HEADERS ${CMAKE_BINARY_DIR}/include)
file(MAKE_DIRECTORY ${TRISOLO_BROWSER_HEADERS})
file(CREATE_LINK ${TRISOLO_BOOST_HEADERS}/boost ${TRISOLO_BROWSER_HEADERS}/boost SYMBOLIC)
file(CREATE_LINK ${TRISOLO_JSON_HEADERS}/nlohmann ${TRISOLO_BROWSER_HEADERS}/nlohmann SYMBOLIC)
add_library(trisolo_browser_headers INTERFACE)
target_include_directories(trisolo_browser_headers SYSTEM INTERFACE ${TRISOLO_BROWSER_HEADERS})
add_library(Boost::thread ALIAS trisolo_browser_headers)
add_library(Boost::headers ALIAS trisolo_browser_headers)
add_library(nlohmann_json::nlohmann_json ALIAS trisolo_browser_headers)
# The browser gives a page's worker no threads: the locks are taken by the one thread there is.
add_library(Threads::Threads INTERFACE IMPORTED)

# The engine's errors are C++ exceptions (a body that is not JSON, a lack of memory): the
# browsers' own WebAssembly exceptions, which cost nothing until one is thrown, rather than
# emscripten's emulation in JavaScript around every call.
add_compile_options(-fwasm-exceptions)
add_link_options(-fwasm-exceptions)
