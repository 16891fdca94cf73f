# Lays out the asset folders beside the executable: Files/, Files/Common/, the game folder and
# its music/ folder, filled by the generators in tools/ and with fonts from Debian's font
# packages. Every file is a custom command output with its inputs as DEPENDS, so a build
# regenerates only what changed; `cmake --install` copies exactly these files.
set(KU_FILES ${CMAKE_BINARY_DIR}/Files)
set(KU_COMMON_DIR ${KU_FILES}/Common)
set(KU_GAME_DIR ${KU_FILES}/${KU_GAME_FOLDER})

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
  ${KU_GAME_DIR}/badges.png ${KU_GAME_DIR}/gfx.png ${KU_GAME_DIR}/grass.png
  ${KU_GAME_DIR}/menu.png ${KU_GAME_DIR}/logo.png)
add_custom_command(OUTPUT ${KU_IMAGE_FILES}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${KU_COMMON_DIR} ${KU_GAME_DIR}
  COMMAND make_images ${KU_COMMON_DIR} ${KU_GAME_DIR} ${KU_LOGO_FONT_MAKER} ${KU_LOGO_FONT_SITE}
  DEPENDS make_images ${KU_LOGO_FONT_MAKER} ${KU_LOGO_FONT_SITE}
  COMMENT "Drawing the shared images"
  VERBATIM)
list(APPEND KU_ASSET_OUTPUTS ${KU_IMAGE_FILES})

# Sounds, once the synthesiser exists.
if(TARGET make_sounds)
  set(KU_SOUND_FILES
    ${KU_COMMON_DIR}/badgeget.wav
    ${KU_GAME_DIR}/002.wav ${KU_GAME_DIR}/003.wav ${KU_GAME_DIR}/004.wav ${KU_GAME_DIR}/005.wav
    ${KU_GAME_DIR}/098.wav ${KU_GAME_DIR}/099.wav)
  add_custom_command(OUTPUT ${KU_SOUND_FILES}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KU_COMMON_DIR} ${KU_GAME_DIR}
    COMMAND make_sounds ${KU_COMMON_DIR} ${KU_GAME_DIR}
    DEPENDS make_sounds
    COMMENT "Synthesising the sound effects"
    VERBATIM)
  list(APPEND KU_ASSET_OUTPUTS ${KU_SOUND_FILES})
endif()

# Music: the synthesised instrument samples and the hand-written song rules files, in the game
# folder's music/.
if(TARGET make_music)
  set(KU_MUSIC_DIR ${KU_GAME_DIR}/music)
  set(KU_MUSIC_SAMPLES)
  foreach(kit 1 2 3 4)
    foreach(piece 1 2 3 4 5 6 7 8)
      list(APPEND KU_MUSIC_SAMPLES ${KU_MUSIC_DIR}/d${kit}-${piece}.wav)
    endforeach()
  endforeach()
  foreach(n 01 02 03 04)
    list(APPEND KU_MUSIC_SAMPLES
      ${KU_MUSIC_DIR}/bass${n}.wav ${KU_MUSIC_DIR}/lead${n}.wav ${KU_MUSIC_DIR}/accompany${n}.wav)
  endforeach()
  add_custom_command(OUTPUT ${KU_MUSIC_SAMPLES}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KU_MUSIC_DIR}
    COMMAND make_music ${KU_MUSIC_DIR}
    DEPENDS make_music
    COMMENT "Synthesising the music samples"
    VERBATIM)
  list(APPEND KU_ASSET_OUTPUTS ${KU_MUSIC_SAMPLES})
  file(GLOB KU_SONG_RULES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/music/*)
  foreach(source IN LISTS KU_SONG_RULES)
    get_filename_component(name "${source}" NAME)
    add_custom_command(OUTPUT "${KU_MUSIC_DIR}/${name}"
      COMMAND ${CMAKE_COMMAND} -E make_directory ${KU_MUSIC_DIR}
      COMMAND ${CMAKE_COMMAND} -E copy "${source}" "${KU_MUSIC_DIR}/${name}"
      DEPENDS "${source}"
      VERBATIM)
    list(APPEND KU_ASSET_OUTPUTS "${KU_MUSIC_DIR}/${name}")
  endforeach()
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

# The folders themselves: music/ holds no generated file, so it is made here on every build
# (a no-op once it exists, and it comes back if someone deletes it).
add_custom_target(ku_assets ALL
  COMMAND ${CMAKE_COMMAND} -E make_directory ${KU_COMMON_DIR} ${KU_GAME_DIR}/music
  DEPENDS ${KU_ASSET_OUTPUTS}
  VERBATIM)

# The install takes the files above by name, never the whole Files/ folder: whoever plays from the
# build tree leaves its log, settings, score file (with its credential token) and screenshots there.
foreach(file IN LISTS KU_ASSET_OUTPUTS)
  file(RELATIVE_PATH installed ${CMAKE_BINARY_DIR} ${file})
  get_filename_component(folder ${installed} DIRECTORY)
  install(FILES ${file} DESTINATION ${folder})
endforeach()
install(DIRECTORY DESTINATION Files/${KU_GAME_FOLDER}/music)

# The same list for the tests and benchmarks, which copy exactly these files out of the build's
# Files/ into folders of their own: a played tree there also holds a run's settings, log, scores,
# screenshots, lock files, kept files and a crash's temporary files, none of which a test may meet.
# One path below Files/ a line.
set(KU_ASSET_LIST ${CMAKE_BINARY_DIR}/asset_files.txt)
set(listed "")
foreach(file IN LISTS KU_ASSET_OUTPUTS)
  file(RELATIVE_PATH name ${KU_FILES} ${file})
  string(APPEND listed "${name}\n")
endforeach()
file(GENERATE OUTPUT ${KU_ASSET_LIST} CONTENT "${listed}")
