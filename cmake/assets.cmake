# The engine's own assets: Files/ and Files/Common/ beside the executable, filled by the
# generators in tools/ and with fonts from Debian's font packages, and the files the engine loads
# from every game's folder (the badge sheet, the sound effects 098 and 099 of the title screen
# and the online tab, the music samples). The generators also draw and synthesise Kestrow Up's
# own images and sounds; those and the engine's game-folder files are made once in
# ${KU_ASSET_SOURCES}, where ku_add_game (cmake/games.cmake) takes them into each game's folder.
# Every file is a custom command output with its inputs as DEPENDS, so a build regenerates only
# what changed; `cmake --install` copies exactly the files laid out.
set(KU_FILES ${CMAKE_BINARY_DIR}/Files)
set(KU_COMMON_DIR ${KU_FILES}/Common)
set(KU_ASSET_SOURCES ${CMAKE_BINARY_DIR}/asset_sources)
# The engine's files of a game folder, as names below KU_ASSET_SOURCES.
set(KU_ENGINE_GAME_FILES)

# The generators are defined here rather than in the top file because the steps below must
# know at configure time which of them exist.
add_subdirectory(${CMAKE_SOURCE_DIR}/tools ${CMAKE_BINARY_DIR}/tools)

set(KU_ASSET_OUTPUTS)

# Images. The lettering of the two logos is rendered from these fonts.
set(KU_LOGO_FONT_MAKER /usr/share/fonts/truetype/dejavu/DejaVuSerif-BoldItalic.ttf)
set(KU_LOGO_FONT_SITE /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf)
foreach(font ${KU_LOGO_FONT_MAKER} ${KU_LOGO_FONT_SITE})
  if(NOT EXISTS ${font})
    message(FATAL_ERROR "Font ${font} is missing: run ./setup.sh to install the font packages")
  endif()
endforeach()
set(KU_IMAGE_FILES
  ${KU_COMMON_DIR}/icons.png ${KU_COMMON_DIR}/logo.png ${KU_COMMON_DIR}/Tessaly.png
  ${KU_ASSET_SOURCES}/badges.png ${KU_ASSET_SOURCES}/gfx.png ${KU_ASSET_SOURCES}/grass.png
  ${KU_ASSET_SOURCES}/menu.png ${KU_ASSET_SOURCES}/logo.png)
add_custom_command(OUTPUT ${KU_IMAGE_FILES}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${KU_COMMON_DIR} ${KU_ASSET_SOURCES}
  COMMAND make_images ${KU_COMMON_DIR} ${KU_ASSET_SOURCES} ${KU_LOGO_FONT_MAKER} ${KU_LOGO_FONT_SITE}
  DEPENDS make_images ${KU_LOGO_FONT_MAKER} ${KU_LOGO_FONT_SITE}
  COMMENT "Drawing the shared images"
  VERBATIM)
list(APPEND KU_ASSET_OUTPUTS ${KU_COMMON_DIR}/icons.png ${KU_COMMON_DIR}/logo.png
  ${KU_COMMON_DIR}/Tessaly.png)
list(APPEND KU_ENGINE_GAME_FILES badges.png)

# Sounds, once the synthesiser exists.
if(TARGET make_sounds)
  set(KU_SOUND_FILES
    ${KU_COMMON_DIR}/badgeget.wav
    ${KU_ASSET_SOURCES}/002.wav ${KU_ASSET_SOURCES}/003.wav ${KU_ASSET_SOURCES}/004.wav ${KU_ASSET_SOURCES}/005.wav
    ${KU_ASSET_SOURCES}/098.wav ${KU_ASSET_SOURCES}/099.wav)
  add_custom_command(OUTPUT ${KU_SOUND_FILES}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KU_COMMON_DIR} ${KU_ASSET_SOURCES}
    COMMAND make_sounds ${KU_COMMON_DIR} ${KU_ASSET_SOURCES}
    DEPENDS make_sounds
    COMMENT "Synthesising the sound effects"
    VERBATIM)
  list(APPEND KU_ASSET_OUTPUTS ${KU_COMMON_DIR}/badgeget.wav)
  list(APPEND KU_ENGINE_GAME_FILES 098.wav 099.wav)
endif()

# Music: the synthesised instrument samples, for every game folder's music/ (a game's own song
# rules files go there beside them, see ku_add_game).
if(TARGET make_music)
  set(KU_MUSIC_DIR ${KU_ASSET_SOURCES}/music)
  set(KU_MUSIC_SAMPLES)
  foreach(kit 1 2 3 4)
    foreach(piece 1 2 3 4 5 6 7 8)
      list(APPEND KU_MUSIC_SAMPLES ${KU_MUSIC_DIR}/d${kit}-${piece}.wav)
      list(APPEND KU_ENGINE_GAME_FILES music/d${kit}-${piece}.wav)
    endforeach()
  endforeach()
  foreach(n 01 02 03 04)
    list(APPEND KU_MUSIC_SAMPLES
      ${KU_MUSIC_DIR}/bass${n}.wav ${KU_MUSIC_DIR}/lead${n}.wav ${KU_MUSIC_DIR}/accompany${n}.wav)
    list(APPEND KU_ENGINE_GAME_FILES music/bass${n}.wav music/lead${n}.wav music/accompany${n}.wav)
  endforeach()
  add_custom_command(OUTPUT ${KU_MUSIC_SAMPLES}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KU_MUSIC_DIR}
    COMMAND make_music ${KU_MUSIC_DIR}
    DEPENDS make_music
    COMMENT "Synthesising the music samples"
    VERBATIM)
  set(KU_MUSIC_OUTPUTS ${KU_MUSIC_SAMPLES})
endif()

# Fonts, under the file names the engine loads, with each package's copyright file beside them.
# The screens' fixed places were laid out for narrow display faces, so every face is a narrow one:
# the widest lines at the 800-wide display (the score, the closing lines, the overlay's labels)
# only fit those.
set(KU_FONT_COPIES
  "SVBasicManual.ttf|/usr/share/fonts/truetype/paratype/PTN77F.ttf"
  "November.ttf|/usr/share/fonts/truetype/liberation/LiberationSansNarrow-Bold.ttf"
  "Blue Highway.ttf|/usr/share/fonts/truetype/paratype/PTN77F.ttf"
  "Acknowledge TT VDM.ttf|/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf"
  "fonts-paratype.copyright.txt|/usr/share/doc/fonts-paratype/copyright"
  "fonts-liberation.copyright.txt|/usr/share/doc/fonts-liberation/copyright"
  "fonts-dejavu-extra.copyright.txt|/usr/share/doc/fonts-dejavu-extra/copyright")
foreach(entry IN LISTS KU_FONT_COPIES)
  string(REPLACE "|" ";" pair "${entry}")
  list(GET pair 0 name)
  list(GET pair 1 source)
  if(NOT EXISTS "${source}")
    if(name MATCHES "\\.ttf$")
      message(FATAL_ERROR "Font ${source} is missing: run ./setup.sh to install the font packages")
    endif()
    continue()  # some minimal systems drop /usr/share/doc; the fonts still ship
  endif()
  add_custom_command(OUTPUT "${KU_COMMON_DIR}/${name}"
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KU_COMMON_DIR}
    COMMAND ${CMAKE_COMMAND} -E copy "${source}" "${KU_COMMON_DIR}/${name}"
    DEPENDS "${source}"
    VERBATIM)
  list(APPEND KU_ASSET_OUTPUTS "${KU_COMMON_DIR}/${name}")
endforeach()

# Every file of Files/Common/; the game folders' files are their games' (ku_add_game), and the
# engine's files there are made for them at once.
add_custom_target(ku_engine_assets
  COMMAND ${CMAKE_COMMAND} -E make_directory ${KU_COMMON_DIR}
  DEPENDS ${KU_ASSET_OUTPUTS} ${KU_IMAGE_FILES} ${KU_SOUND_FILES} ${KU_MUSIC_OUTPUTS}
  VERBATIM)
foreach(file IN LISTS KU_ASSET_OUTPUTS)
  file(RELATIVE_PATH installed ${CMAKE_BINARY_DIR} ${file})
  get_filename_component(folder ${installed} DIRECTORY)
  install(FILES ${file} DESTINATION ${folder})
endforeach()
# Every asset of the shipped game, the engine's and its games' (ku_assets is the target of all of
# them, see ku_write_asset_list).
add_custom_target(ku_assets ALL DEPENDS ku_engine_assets)
