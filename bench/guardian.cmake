# The key guardian's cost per press and release on the program's side.
add_executable(bench_guardian ${CMAKE_CURRENT_LIST_DIR}/guardian_bench.cpp)
target_link_libraries(bench_guardian PRIVATE tonvarra_guardian tonvarra_test_x_support benchmark::benchmark)
target_include_directories(bench_guardian PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
target_compile_definitions(bench_guardian PRIVATE TONVARRA_GUARDIAN="$<TARGET_FILE:tonvarra_key_guardian>")
add_dependencies(bench_guardian tonvarra_key_guardian)
