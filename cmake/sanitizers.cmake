# The test build runs with AddressSanitizer (with LeakSanitizer) and UndefinedBehaviorSanitizer.
if(QUORVALE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
# The fuzz build: every library instrumented for coverage, with the same sanitizers; undefined
# behaviour stops the run like a crash, so libFuzzer keeps the input. Optimised lightly (the
# usual level for fuzzing): unoptimised instrumented code runs an order of magnitude slower.
if(QUORVALE_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer -O1)
  add_link_options(-fsanitize=address,undefined)
endif()
