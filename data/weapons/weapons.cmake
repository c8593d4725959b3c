# Builds "weapdata/" in the game folder from our weapon sources: the weapon files, checked by
# the lint (an error stops the build) and scrambled; the icons drawn here, written as BMP; the
# weapon sounds synthesised from their recipes.
set(weapons_source ${PROJECT_SOURCE_DIR}/data/weapons)
set(weapons_build ${PROJECT_BINARY_DIR}/content/weapons)
set(weapdata ${VARDUNE_GAME_DIR}/weapdata)
file(MAKE_DIRECTORY ${weapons_build} ${weapdata})

file(GLOB weapon_files CONFIGURE_DEPENDS ${weapons_source}/*.wep ${weapons_source}/*.weap)
add_custom_command(OUTPUT ${weapons_build}/lint.stamp
    COMMAND weaponlint ${weapon_files}
    COMMAND ${CMAKE_COMMAND} -E touch ${weapons_build}/lint.stamp
    DEPENDS weaponlint ${weapon_files}
    COMMENT "Checking the weapon files" VERBATIM)
set(weapon_outputs)
foreach(source ${weapon_files})
    get_filename_component(name ${source} NAME)
    add_custom_command(OUTPUT ${weapdata}/${name}
        COMMAND scrambletool scramble ${source} ${weapdata}/${name}
        DEPENDS scrambletool ${source} ${weapons_build}/lint.stamp VERBATIM)
    list(APPEND weapon_outputs ${weapdata}/${name})
endforeach()

# Each pack's pictures and sounds live in a sub-folder of the same name.
file(GLOB weapon_drawings CONFIGURE_DEPENDS RELATIVE ${weapons_source} ${weapons_source}/*/*.svg)
foreach(drawing ${weapon_drawings})
    get_filename_component(folder ${drawing} DIRECTORY)
    get_filename_component(stem ${drawing} NAME_WE)
    set(picture ${weapons_build}/${folder}/${stem}.png)
    set(icon ${weapdata}/${folder}/${stem}.bmp)
    add_custom_command(OUTPUT ${icon}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${weapons_build}/${folder} ${weapdata}/${folder}
        COMMAND ${VARDUNE_RSVG_CONVERT} -o ${picture} ${weapons_source}/${drawing}
        COMMAND bmpwriter ${picture} ${icon}
        DEPENDS bmpwriter ${weapons_source}/${drawing} VERBATIM)
    list(APPEND weapon_outputs ${icon})
endforeach()

# Frames and palettes: a pack's sub-folder "intensity", "palette" or "rgba" names the kind.
foreach(kind intensity palette rgba)
    file(GLOB drawings CONFIGURE_DEPENDS RELATIVE ${weapons_source}
         ${weapons_source}/*/${kind}/*.svg)
    foreach(drawing ${drawings})
        get_filename_component(folder ${drawing} DIRECTORY)
        get_filename_component(pack ${folder} DIRECTORY)
        get_filename_component(stem ${drawing} NAME_WE)
        set(picture ${weapons_build}/${folder}/${stem}.png)
        set(frame ${weapdata}/${pack}/${stem}.png)
        add_custom_command(OUTPUT ${frame}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${weapons_build}/${folder} ${weapdata}/${pack}
            COMMAND ${VARDUNE_RSVG_CONVERT} -o ${picture} ${weapons_source}/${drawing}
            COMMAND framewriter ${kind} ${picture} ${frame}
            DEPENDS framewriter ${weapons_source}/${drawing} VERBATIM)
        list(APPEND weapon_outputs ${frame})
    endforeach()
endforeach()

file(GLOB weapon_recipes CONFIGURE_DEPENDS RELATIVE ${weapons_source} ${weapons_source}/*/*.sfx)
foreach(recipe ${weapon_recipes})
    get_filename_component(folder ${recipe} DIRECTORY)
    get_filename_component(stem ${recipe} NAME_WE)
    add_custom_command(OUTPUT ${weapdata}/${folder}/${stem}.wav
        COMMAND ${CMAKE_COMMAND} -E make_directory ${weapdata}/${folder}
        COMMAND sfxsynth ${weapdata}/${folder} ${weapons_source}/${recipe}
        DEPENDS sfxsynth ${weapons_source}/${recipe} VERBATIM)
    list(APPEND weapon_outputs ${weapdata}/${folder}/${stem}.wav)
endforeach()

add_custom_target(weapon_content ALL DEPENDS ${weapon_outputs})
