# The sanitizers of the sanitizer build (TAVELKIN_SANITIZE) and of the fuzz
# targets (TAVELKIN_FUZZ), one set for both.
#
# Undefined behaviour stops the program, as a memory fault does. Left to
# recover, it prints a report and runs on: a fuzzer then counts the input as
# passing, keeps no finding, and in a forked run drops the worker's log with
# the report in it; a test or a sweep passes over it the same way.
set(TAVELKIN_SANITIZER_COMPILE_OPTIONS -fsanitize=address,undefined -fno-sanitize-recover=undefined)
set(TAVELKIN_SANITIZER_LINK_OPTIONS -fsanitize=address,undefined)

# A library the fuzz targets call: instrumented for coverage, so that its
# branches guide the search, and checked by the sanitizers; the programs
# that link it get the sanitizer runtimes.
function(tavelkin_fuzz_instrument lib)
  target_compile_options(${lib} PRIVATE -fsanitize=fuzzer-no-link ${TAVELKIN_SANITIZER_COMPILE_OPTIONS})
  target_link_options(${lib} INTERFACE ${TAVELKIN_SANITIZER_LINK_OPTIONS})
endfunction()

# A fuzz target: the libFuzzer engine and its main, with the same sanitizers.
function(tavelkin_fuzz_target target)
  target_compile_options(${target} PRIVATE -fsanitize=fuzzer ${TAVELKIN_SANITIZER_COMPILE_OPTIONS})
  target_link_options(${target} PRIVATE -fsanitize=fuzzer ${TAVELKIN_SANITIZER_LINK_OPTIONS})
endfunction()
