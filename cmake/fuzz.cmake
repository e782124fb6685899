# tamsivane_fuzzer(name SOURCES a.cpp ... LINK tv_x ... INSTRUMENT tv_x ...)
# A libFuzzer target, built with clang when TAMSIVANE_FUZZ is on. The
# INSTRUMENT libraries are compiled with coverage and the sanitizers too, so
# the fuzzer sees inside the parsers it drives.
set(TAMSIVANE_FUZZ_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer -g)

# Instrumented libraries need the sanitizer runtimes in every program that
# links them, the fuzz targets and the rest alike.
add_link_options(-fsanitize=address,undefined)

function(tamsivane_fuzzer name)
  cmake_parse_arguments(F "" "" "SOURCES;LINK;INSTRUMENT" ${ARGN})
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "${name} needs clang (-DCMAKE_CXX_COMPILER=clang++)")
  endif()
  foreach(lib ${F_INSTRUMENT})
    get_target_property(_done ${lib} TAMSIVANE_FUZZ_INSTRUMENTED)
    if(NOT _done)
      target_compile_options(${lib} PRIVATE ${TAMSIVANE_FUZZ_FLAGS} -fsanitize=fuzzer-no-link)
      set_target_properties(${lib} PROPERTIES TAMSIVANE_FUZZ_INSTRUMENTED TRUE)
    endif()
  endforeach()
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LINK})
  target_compile_options(${name} PRIVATE ${TAMSIVANE_FUZZ_FLAGS} -fsanitize=fuzzer ${TAMSIVANE_WARNINGS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
endfunction()
