# Sound content: the effects from data/sfx and the two music modules from data/music, made into
# the game folder by our own synthesiser and module writer.
add_library(vardune_synth STATIC ${CMAKE_CURRENT_LIST_DIR}/synth.cpp)
target_include_directories(vardune_synth PUBLIC ${PROJECT_SOURCE_DIR})

add_executable(sfxsynth ${CMAKE_CURRENT_LIST_DIR}/sfxsynth.cpp)
target_link_libraries(sfxsynth PRIVATE vardune_synth)
add_executable(itwriter ${CMAKE_CURRENT_LIST_DIR}/itwriter.cpp)
target_link_libraries(itwriter PRIVATE vardune_synth)

file(GLOB sfx_recipes CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/data/sfx/*.sfx)
set(sfx_outputs)
foreach(recipe ${sfx_recipes})
    get_filename_component(name ${recipe} NAME_WE)
    list(APPEND sfx_outputs ${VARDUNE_GAME_DIR}/sfx/${name}.wav)
endforeach()
add_custom_command(OUTPUT ${sfx_outputs}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VARDUNE_GAME_DIR}/sfx
    COMMAND sfxsynth ${VARDUNE_GAME_DIR}/sfx ${sfx_recipes}
    DEPENDS sfxsynth ${sfx_recipes}
    COMMENT "Synthesising the sound effects")

file(GLOB music_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/data/music/*.tune
     ${PROJECT_SOURCE_DIR}/data/music/instruments/*.sfx)
add_custom_command(OUTPUT ${VARDUNE_GAME_DIR}/vardune.it ${VARDUNE_GAME_DIR}/music/ingame.it
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VARDUNE_GAME_DIR}/music
    COMMAND itwriter ${PROJECT_SOURCE_DIR}/data/music/vardune.tune ${VARDUNE_GAME_DIR}/vardune.it
    COMMAND itwriter ${PROJECT_SOURCE_DIR}/data/music/ingame.tune
            ${VARDUNE_GAME_DIR}/music/ingame.it
    DEPENDS itwriter ${music_sources}
    COMMENT "Writing the music modules")

add_custom_target(sound_content ALL DEPENDS ${sfx_outputs} ${VARDUNE_GAME_DIR}/vardune.it
                  ${VARDUNE_GAME_DIR}/music/ingame.it)

# The game and the launcher are defined elsewhere; once every folder is read, make them wait for
# the sounds so a normal build of either leaves a game folder that plays.
function(vardune_needs_sound_content)
    foreach(program vardune vdloader)
        if(TARGET ${program})
            add_dependencies(${program} sound_content)
        endif()
    endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL vardune_needs_sound_content)
