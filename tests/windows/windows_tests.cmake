# The Windows test programs. They run under Wine, the toolchain's emulator, one run per program
# (a Wine start per GoogleTest case would cost more than the cases); scripts/windows-test.sh
# prepares Wine and runs them with CTest.

# Meiryo is not on a Linux machine: the tests draw with Noto Sans CJK through the font test
# seam, a Linux path as Wine sees it (drive Z: is the root).
set(KOVALIN_TEST_FONT "Z:/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"
    CACHE STRING "The font file the Windows tests draw with")
target_compile_definitions(kovalin_test_support PUBLIC KOVALIN_TEST_FONT="${KOVALIN_TEST_FONT}")

# Stands in for FFmpeg where the Linux tests use shell scripts (windows/stand_in_ffmpeg.cpp).
add_executable(stand_in_ffmpeg ${CMAKE_CURRENT_SOURCE_DIR}/windows/stand_in_ffmpeg.cpp)
target_link_libraries(stand_in_ffmpeg PRIVATE kovalin_test_support)

# The SDK's ffmpeg.exe has no MP3 encoder and no test sources; the host's FFmpeg makes the MP3
# fixtures while building, one tone per length that the tests ask for.
find_program(KOVALIN_HOST_FFMPEG ffmpeg REQUIRED)
set(fixtures ${CMAKE_BINARY_DIR}/tests/fixtures)
set(tones)
foreach(seconds 1 2 8 20)
    set(tone ${fixtures}/tone_${seconds}s.mp3)
    add_custom_command(OUTPUT ${tone}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${fixtures}
        COMMAND ${KOVALIN_HOST_FFMPEG} -hide_banner -loglevel error -y -f lavfi
                -i sine=frequency=440:sample_rate=44100:duration=${seconds} -ac 2 -c:a libmp3lame -b:a 128k ${tone}
        VERBATIM)
    list(APPEND tones ${tone})
endforeach()
add_custom_target(test_windows_fixtures ALL DEPENDS ${tones}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/tests/ffmpeg
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${KOVALIN_FFPROBE} ${CMAKE_BINARY_DIR}/tests/ffmpeg/ffprobe.exe)
add_dependencies(test_runtime_layout test_windows_fixtures stand_in_ffmpeg)

function(kovalin_wine_test target)
    add_test(NAME ${target} COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/windows/run_under_wine.sh $<TARGET_FILE:${target}>)
    # The window tests share the settings in Wine's registry.
    set_tests_properties(${target} PROPERTIES TIMEOUT 900 RESOURCE_LOCK wine_registry)
endfunction()
