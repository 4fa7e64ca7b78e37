# The resources of a Windows executable: the icon in Explorer and on the taskbar, the manifest
# (asInvoker, Windows 10/11, long paths, per-monitor DPI, Common Controls 6) and the version
# information that Explorer's properties and the task manager show.
set(KOVALIN_WINDOWS_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.0.0")
string(REPLACE "." "," KOVALIN_WINDOWS_VERSION_COMMAS "${KOVALIN_WINDOWS_VERSION}")

function(kovalin_windows_resources target description)
    get_target_property(KOVALIN_RC_NAME ${target} OUTPUT_NAME)
    if(NOT KOVALIN_RC_NAME)
        set(KOVALIN_RC_NAME ${target})
    endif()
    set(KOVALIN_RC_FILE "${KOVALIN_RC_NAME}.exe")
    set(KOVALIN_RC_DESCRIPTION "${description}")
    set(KOVALIN_RC_VERSION "${KOVALIN_WINDOWS_VERSION}")
    set(KOVALIN_RC_VERSION_COMMAS "${KOVALIN_WINDOWS_VERSION_COMMAS}")
    set(KOVALIN_RC_ICON "${PROJECT_SOURCE_DIR}/assets/Kovalin_Official.ico")
    set(KOVALIN_RC_MANIFEST "${PROJECT_SOURCE_DIR}/packaging/windows/kovalin.manifest")
    set(rc "${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.rc")
    configure_file("${PROJECT_SOURCE_DIR}/packaging/windows/executable.rc.in" "${rc}" @ONLY)
    set_source_files_properties("${rc}" PROPERTIES OBJECT_DEPENDS "${KOVALIN_RC_ICON};${KOVALIN_RC_MANIFEST}")
    target_sources(${target} PRIVATE "${rc}")
endfunction()
