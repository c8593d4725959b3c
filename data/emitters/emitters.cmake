# Scrambles our emitter definitions into the game folder, as the game reads them.
set(emitter_source ${PROJECT_SOURCE_DIR}/data/emitters/default.emi)
add_custom_command(OUTPUT ${VARDUNE_GAME_DIR}/default.emi
    COMMAND scrambletool scramble ${emitter_source} ${VARDUNE_GAME_DIR}/default.emi
    DEPENDS scrambletool ${emitter_source} VERBATIM)
add_custom_target(emitter_content ALL DEPENDS ${VARDUNE_GAME_DIR}/default.emi)
