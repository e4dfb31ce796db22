# The script host's fill speed. Included by bench/CMakeLists.txt; Linux only,
# as the host is.
if(TARGET varevir_scripthost_core)
  if(NOT TARGET benchmark::benchmark_main)
    find_package(benchmark REQUIRED)
  endif()
  add_executable(scripthost_bench ${CMAKE_CURRENT_LIST_DIR}/scripthost_bench.cpp)
  target_link_libraries(scripthost_bench PRIVATE varevir_scripthost_core benchmark::benchmark_main)
endif()
