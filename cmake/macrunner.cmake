# Whether this build makes the macOS runner (bin/macrunner): on a Mac, and on
# Linux against GNUstep's Foundation and AppKit with GCC, whose Objective-C++
# keeps C++ exceptions working with GNUstep's runtime (clang's does not). The
# i386, fuzz and thread-sanitizer builds leave it out: GNUstep is installed
# for x86-64 only, and those builds check other parts.
set(QV_MACRUNNER OFF)
if(APPLE)
  set(QV_MACRUNNER ON)
elseif(NOT QV_FUZZ AND NOT QV_TSAN AND CMAKE_SIZEOF_VOID_P EQUAL 8 AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  find_program(QV_GNUSTEP_CONFIG gnustep-config)
  if(QV_GNUSTEP_CONFIG)
    execute_process(COMMAND ${QV_GNUSTEP_CONFIG} --variable=GNUSTEP_SYSTEM_HEADERS
                    OUTPUT_VARIABLE QV_GNUSTEP_HEADERS OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(EXISTS "${QV_GNUSTEP_HEADERS}/AppKit/AppKit.h")
      set(QV_MACRUNNER ON)
    endif()
  endif()
endif()

if(QV_MACRUNNER)
  if(NOT APPLE)
    set(CMAKE_OBJCXX_COMPILER "${CMAKE_CXX_COMPILER}")
  endif()
  enable_language(OBJCXX)
  set(CMAKE_OBJCXX_STANDARD 20)
  set(CMAKE_OBJCXX_STANDARD_REQUIRED ON)
  set(CMAKE_OBJCXX_EXTENSIONS OFF)
  message(STATUS "macrunner: built")
elseif(QV_REQUIRE_MACRUNNER)
  message(FATAL_ERROR "macrunner: required (QV_REQUIRE_MACRUNNER) but cannot be built here (needs a Mac, or GNUstep with GCC on x86-64)")
else()
  message(STATUS "macrunner: not built (needs a Mac, or GNUstep with GCC on x86-64)")
endif()
