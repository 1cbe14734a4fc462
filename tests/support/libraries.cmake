# The fixture libraries that need no test framework, so that the benchmarks can link them as well (also
# when the tests are not built): process helpers, the test client and the real server process.
add_library(skyvara_testprocess STATIC ${CMAKE_CURRENT_LIST_DIR}/process.cpp)
target_link_libraries(skyvara_testprocess PUBLIC skyvara_common_platform)

add_library(skyvara_testclient STATIC ${CMAKE_CURRENT_LIST_DIR}/testclient.cpp)
target_link_libraries(skyvara_testclient PUBLIC skyvara_common_game)

add_library(skyvara_serverproc STATIC ${CMAKE_CURRENT_LIST_DIR}/serverproc.cpp)
target_link_libraries(skyvara_serverproc PUBLIC skyvara_testprocess)
target_compile_definitions(skyvara_serverproc PRIVATE SKYVARA_SERVER_PATH="$<TARGET_FILE:skyvara-server>")
add_dependencies(skyvara_serverproc skyvara-server)
