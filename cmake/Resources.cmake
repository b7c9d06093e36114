# Lays out share/vellmore-live beside bin/, as it is once installed: resources/, and under assets/ what scripts/setup fetched.
set(VELLMORE_SHARE ${PROJECT_BINARY_DIR}/share/vellmore-live)
add_custom_target(resources ALL
    COMMAND mkdir -p ${VELLMORE_SHARE}/assets
    COMMAND cp -ru ${PROJECT_SOURCE_DIR}/resources/. ${VELLMORE_SHARE}
    COMMAND cp -ru ${PROJECT_SOURCE_DIR}/.assets/files/. ${VELLMORE_SHARE}/assets
    COMMENT "Staging resources")
install(DIRECTORY ${VELLMORE_SHARE} DESTINATION share)
install(FILES resources/com.vellmore.live.desktop DESTINATION share/applications)
install(FILES resources/com.vellmore.live.svg DESTINATION share/icons/hicolor/scalable/apps)
