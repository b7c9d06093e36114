# Lays out share/vellmore-live beside bin/, as it is once installed: resources/, and under assets/ what scripts/setup fetched.
set(VELLMORE_SHARE ${PROJECT_BINARY_DIR}/share/vellmore-live)
add_custom_target(resources ALL
    COMMAND mkdir -p ${VELLMORE_SHARE}/assets
    COMMAND cp -ru ${PROJECT_SOURCE_DIR}/resources/. ${VELLMORE_SHARE}
    COMMAND cp -ru ${PROJECT_SOURCE_DIR}/.assets/files/. ${VELLMORE_SHARE}/assets
    COMMENT "Staging resources")

# A Stream Deck plug-in ships as its folder, zipped.
set(deck_plugin "${VELLMORE_SHARE}/Vellmore Live.streamDeckPlugin")
file(GLOB_RECURSE deck_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/stream-deck/*)
add_custom_command(OUTPUT ${deck_plugin} DEPENDS ${deck_files} WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/stream-deck VERBATIM
    COMMAND mkdir -p ${VELLMORE_SHARE}
    COMMAND ${CMAKE_COMMAND} -E tar cf ${deck_plugin} --format=zip com.vellmore.live.sdPlugin
    COMMENT "Packing the Stream Deck plug-in")
target_sources(resources PRIVATE ${deck_plugin})

# The port and the hold of the live button are written once, in the plug-in's own folder, which must work when copied
# alone; the studio's constants are made from that file.
set(remote_facts ${PROJECT_SOURCE_DIR}/stream-deck/com.vellmore.live.sdPlugin/studio.json)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${remote_facts})
file(READ ${remote_facts} remote_json)
string(JSON remote_port GET ${remote_json} port)
string(JSON remote_hold GET ${remote_json} holdMilliseconds)
if(NOT remote_port MATCHES "^[1-9][0-9]*$" OR NOT remote_hold MATCHES "^[1-9][0-9]*$")
    message(FATAL_ERROR "${remote_facts}: the port and the hold must be whole numbers")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/RemoteClients.h.in ${PROJECT_BINARY_DIR}/generated/RemoteClients.h @ONLY)
