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

# What the Windows tests need another program for (windows/test_helper.cpp): holding a file open,
# ending a session, reading a message box, running a program in a console. Linked statically, so
# that it runs beside the application of a package too.
add_executable(windows_test_helper ${CMAKE_CURRENT_SOURCE_DIR}/windows/test_helper.cpp)
target_link_libraries(windows_test_helper PRIVATE shell32)
target_link_options(windows_test_helper PRIVATE -static)

# The SDK's ffmpeg.exe has no MP3 or MP2 encoder and no test sources; the host's FFmpeg makes the
# audio fixtures while building, one MP3 tone per length that the tests ask for.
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
# Two seconds of the other audio kinds that turn up under an ".mp3" name.
foreach(kind mp2 aac wav)
    set(encoding_mp2 -c:a mp2 -f mp2)
    set(encoding_aac -c:a aac -f adts)
    set(encoding_wav -c:a pcm_s16le -f wav)
    set(tone ${fixtures}/tone_2s.${kind})
    add_custom_command(OUTPUT ${tone}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${fixtures}
        COMMAND ${KOVALIN_HOST_FFMPEG} -hide_banner -loglevel error -y -f lavfi
                -i sine=frequency=440:sample_rate=44100:duration=2 -ac 2 ${encoding_${kind}} ${tone}
        VERBATIM)
    list(APPEND tones ${tone})
endforeach()
add_custom_target(test_windows_fixtures ALL DEPENDS ${tones}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/tests/ffmpeg
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${KOVALIN_FFPROBE} ${CMAKE_BINARY_DIR}/tests/ffmpeg/ffprobe.exe)
add_dependencies(test_runtime_layout test_windows_fixtures stand_in_ffmpeg windows_test_helper)

function(kovalin_wine_test target)
    if("${KOVALIN_NOT_UNDER_WINE_${target}}" STREQUAL "*")
        return() # nothing of it runs under Wine
    endif()
    set(arguments)
    if(KOVALIN_NOT_UNDER_WINE_${target})
        list(JOIN KOVALIN_NOT_UNDER_WINE_${target} ":" excluded)
        set(arguments --gtest_filter=-${excluded})
    endif()
    add_test(NAME ${target}
             COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/windows/run_under_wine.sh $<TARGET_FILE:${target}> ${arguments})
    # The window tests share the settings in Wine's registry.
    set_tests_properties(${target} PROPERTIES TIMEOUT 900 RESOURCE_LOCK wine_registry)
endfunction()

# What cannot run under Wine, by test program, as GoogleTest filters, with the reasons:
# - shell scripts standing in for FFmpeg (Windows starts no shell script; the window tests'
#   simple stand-ins are done by windows/stand_in_ffmpeg.cpp instead);
# - Windows file names ignore letter case, so names that differ only in case are one file;
# - an album video's sound passes between two FFmpeg runs as raw 32-bit floats, which the
#   prebuilt SDK's ffmpeg.exe has only once rebuilt with today's scripts/windows-sdk.sh ffmpeg
#   (with one so rebuilt, these tests pass under Wine).
# Paths past MAX_PATH run under Wine: Wine takes them in every form, so there the tests show that
# the long form ("\\?\") works and that MinGW's own limit is got round, not that Windows would
# refuse the short form.
set(KOVALIN_NOT_UNDER_WINE_engine_encoding_run_test
    EncodingRunTest.FfmpegGetsTheFixedListWithAbsolutePaths         # shell script
    EncodingRunTest.ExistingMp4SurvivesAndNothingIsLeftBehind       # shell scripts
    EncodingRunTest.FailureMessageKeepsTheLast1800CharactersAsLines # shell script
    EncodingRunTest.RenameThatFailsIsASaveFailure                   # shell script
    EncodingRunTest.OutputThatIsNoCompleteMp4NeverReplacesTheExistingOne # shell script
    EncodingRunTest.SecondRunForTheSameOutputFailsAtOnceAndTouchesNothing # shell script
    EncodingRunTest.LockLeftByAnEndedProcessDoesNotBlockTheOutput   # shell script
    EncodingRunTest.FinalNameNearTheFileSystemLimit                 # shell script
    EncodingRunTest.PauseOfTheWholeProgramIsNoHang                  # shell script
    EncodingRunTest.StaleOutputLockDoesNotBlockTheOutput            # shell script
    EncodingRunTest.RunRenewsItsLocksWhileFfmpegRuns                # shell script
    EncodingRunTest.VideoThatCannotBeRemovedIsNamed)                # shell script
set(KOVALIN_NOT_UNDER_WINE_engine_album_planning_test
    AlbumPlanningTest.SongThatCannotBeDecodedIsNamed)               # raw float sound
set(KOVALIN_NOT_UNDER_WINE_cli_album_command_test
    CliAlbumTest.AlbumAndItsPlanInTheSongsOrderWithOutputsNamedLikeConvert) # raw float sound
set(KOVALIN_NOT_UNDER_WINE_engine_cover_discovery_test
    CoverDiscovery.EqualFoldedNamesFollowTheListingOrder)           # letter case
set(KOVALIN_NOT_UNDER_WINE_cli_cli_test
    CliTest.SecondRunForTheSameOutputFailsAtOnceAndTouchesNothing)  # shell script
set(KOVALIN_NOT_UNDER_WINE_cli_many_workers_test
    CliWorkers.ThreeShardsConvertSevenSongsExactlyOnceIntoOneFolder # shell script
    CliWorkers.SkipExistingLeavesAnOutputThatAnotherRunMakesToIt)   # shell script

# kovalin-cli.exe on a console of its own: Japanese text, Ctrl-C, and FFmpeg ending with a killed
# kovalin-cli.exe (a shell script around the built program, with the terminal made by `script`).
add_test(NAME cli_windows_console COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/windows/console_test.sh ${CMAKE_BINARY_DIR})
set_tests_properties(cli_windows_console PROPERTIES TIMEOUT 300)

# The manifest, version information and icon of both executables (wrestool, icotool, windres).
add_test(NAME windows_resources
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/windows/resources_test.sh ${CMAKE_SOURCE_DIR}
                 $<TARGET_FILE:Kovalin> $<TARGET_FILE:kovalin-cli>)
