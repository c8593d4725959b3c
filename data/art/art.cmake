# Builds loader.bbk, art.bbk and art8.bbk into the game folder from our drawings (SVG rendered
# by rsvg-convert), our palettes, the fonts baked from DejaVu and the control panel and buttons
# drawn by controlart, the rock tiles grown by rockart.
find_program(VARDUNE_RSVG_CONVERT rsvg-convert REQUIRED)
set(VARDUNE_FONT_FOLDER /usr/share/fonts/truetype/dejavu CACHE PATH "Folder of the DejaVu faces")

set(art_source ${PROJECT_SOURCE_DIR}/data/art)
set(art_build ${PROJECT_BINARY_DIR}/content/art)
set(font_build ${PROJECT_BINARY_DIR}/content/fonts)
set(control_build ${PROJECT_BINARY_DIR}/content/controls)
file(MAKE_DIRECTORY ${art_build} ${font_build} ${control_build})

file(GLOB art_drawings CONFIGURE_DEPENDS ${art_source}/*.svg)
# Hand-made pictures and palettes beside the bank sources are found there by the packer.
file(GLOB art_inputs CONFIGURE_DEPENDS ${art_source}/*.png ${art_source}/*.pal)
set(art_pictures)
foreach(drawing ${art_drawings})
    get_filename_component(stem ${drawing} NAME_WE)
    set(picture ${art_build}/${stem}.png)
    add_custom_command(OUTPUT ${picture}
        COMMAND ${VARDUNE_RSVG_CONVERT} -o ${picture} ${drawing}
        DEPENDS ${drawing} VERBATIM)
    list(APPEND art_pictures ${picture})
endforeach()

add_custom_command(OUTPUT ${font_build}/fonts.bank
    COMMAND fontbaker ${PROJECT_SOURCE_DIR}/data/fonts/fonts.list ${VARDUNE_FONT_FOLDER}
            ${font_build}
    DEPENDS fontbaker ${PROJECT_SOURCE_DIR}/data/fonts/fonts.list VERBATIM)

add_custom_command(OUTPUT ${art_build}/rocks.bank
    COMMAND rockart ${art_source}/rocks.txt ${art_build}
    DEPENDS rockart ${art_source}/rocks.txt VERBATIM)

add_custom_command(OUTPUT ${control_build}/controls.bank
    COMMAND controlart ${VARDUNE_FONT_FOLDER} ${control_build}
    DEPENDS controlart VERBATIM)

set(art_banks)
foreach(bank loader art art8)
    add_custom_command(OUTPUT ${VARDUNE_GAME_DIR}/${bank}.bbk ${VARDUNE_GAME_DIR}/${bank}.dat
        COMMAND bankpacker ${art_source}/${bank}.bank ${VARDUNE_GAME_DIR}/${bank}.bbk
                -I ${art_build} -I ${font_build} -I ${control_build}
        DEPENDS bankpacker ${art_source}/${bank}.bank ${art_inputs} ${art_pictures}
                ${font_build}/fonts.bank ${control_build}/controls.bank ${art_build}/rocks.bank
        VERBATIM)
    list(APPEND art_banks ${VARDUNE_GAME_DIR}/${bank}.bbk)
endforeach()
add_custom_target(art_content ALL DEPENDS ${art_banks})
