# Project-wide warning flags; FERROW_WERROR (on in CI) turns them into errors.
function(ferrow_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                           -Wno-sign-conversion)
  if(FERROW_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
