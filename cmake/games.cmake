# ku_add_game: a game from a folder of its own, built as a library that a program's main passes
# to the engine (RunProgram with the game's module, src/engine/game_module.h).
#
#   ku_add_game(<target> NUMBER <n> TITLE <word1> <word2> SOURCES <file>...
#               [ASSETS <file>...] [MUSIC <file>...] [FILES_DIR <dir>] [NOT_SHIPPED])
#
# - NUMBER and TITLE: the game's identity, GameWeek and GameName1/GameName2. The sources read them
#   from the generated header "game_info.h" (cv::game_info::kNumber, kTitle1, kTitle2).
# - ASSETS: the files of the game's own folder (its images, its sounds NNN.wav, the title
#   screen's "logo.png" and "menu.png"), copied into FILES_DIR/NNN/ under their own names; MUSIC:
#   its song rules files, into FILES_DIR/NNN/music/. The engine's own files of a game folder
#   (cmake/assets.cmake) are copied in beside them, so every game finds them where the engine
#   loads them.
# - FILES_DIR: where the game's folder is laid out; Files/ beside the program by default, where
#   Files/Common/ is. A game laid out elsewhere (a test's fixture) is copied from there by its tests.
# - NOT_SHIPPED: neither installed nor listed with the shipped assets.
#
# Sets <target>_FOLDER (the folder's name, "027") and <target>_ASSET_FILES (every file laid out)
# in the caller's scope, and makes <target>_assets the target that lays them out.
function(ku_add_game target)
  cmake_parse_arguments(PARSE_ARGV 1 G "NOT_SHIPPED" "NUMBER;FILES_DIR" "TITLE;SOURCES;ASSETS;MUSIC")
  list(LENGTH G_TITLE title_words)
  if(NOT G_NUMBER MATCHES "^[0-9]+$" OR NOT title_words EQUAL 2 OR NOT G_SOURCES)
    message(FATAL_ERROR "ku_add_game(${target}): NUMBER, two TITLE words and SOURCES are needed")
  endif()
  if(NOT G_FILES_DIR)
    set(G_FILES_DIR ${KU_FILES})
  endif()
  math(EXPR number_mod "${G_NUMBER} % 1000")
  string(LENGTH "${number_mod}" len)
  set(folder "${number_mod}")
  while(len LESS 3)
    set(folder "0${folder}")
    math(EXPR len "${len} + 1")
  endwhile()
  set(game_dir ${G_FILES_DIR}/${folder})

  list(GET G_TITLE 0 KU_GAME_TITLE1)
  list(GET G_TITLE 1 KU_GAME_TITLE2)
  set(KU_GAME_NUMBER ${G_NUMBER})
  set(info_dir ${CMAKE_BINARY_DIR}/games/${target})
  configure_file(${CMAKE_SOURCE_DIR}/cmake/game_info.h.in ${info_dir}/game_info.h @ONLY)
  add_library(${target} STATIC ${G_SOURCES})
  target_include_directories(${target} PRIVATE ${info_dir})
  target_link_libraries(${target} PUBLIC kestrow_engine)

  set(outputs)
  set(copies)
  foreach(source IN LISTS G_ASSETS)
    get_filename_component(name "${source}" NAME)
    list(APPEND copies "${source}|${name}")
  endforeach()
  foreach(source IN LISTS G_MUSIC)
    get_filename_component(name "${source}" NAME)
    list(APPEND copies "${source}|music/${name}")
  endforeach()
  foreach(name IN LISTS KU_ENGINE_GAME_FILES)
    list(APPEND copies "${KU_ASSET_SOURCES}/${name}|${name}")
  endforeach()
  foreach(entry IN LISTS copies)
    string(REPLACE "|" ";" pair "${entry}")
    list(GET pair 0 source)
    list(GET pair 1 name)
    get_filename_component(sub "${name}" DIRECTORY)
    add_custom_command(OUTPUT "${game_dir}/${name}"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${game_dir}/${sub}"
      COMMAND ${CMAKE_COMMAND} -E copy "${source}" "${game_dir}/${name}"
      DEPENDS "${source}"
      VERBATIM)
    list(APPEND outputs "${game_dir}/${name}")
  endforeach()
  # music/ is made on every build even when it holds nothing (a no-op once it exists, and it
  # comes back if someone deletes it).
  add_custom_target(${target}_assets
    COMMAND ${CMAKE_COMMAND} -E make_directory ${game_dir}/music
    DEPENDS ${outputs}
    VERBATIM)
  add_dependencies(${target}_assets ku_engine_assets)

  if(NOT G_NOT_SHIPPED)
    add_dependencies(ku_assets ${target}_assets)
    foreach(file IN LISTS outputs)
      file(RELATIVE_PATH installed ${CMAKE_BINARY_DIR} ${file})
      get_filename_component(sub ${installed} DIRECTORY)
      install(FILES ${file} DESTINATION ${sub})
    endforeach()
    install(DIRECTORY DESTINATION Files/${folder}/music)
    set_property(GLOBAL APPEND PROPERTY KU_SHIPPED_GAME_FILES ${outputs})
  endif()
  set(${target}_FOLDER ${folder} PARENT_SCOPE)
  set(${target}_ASSET_FILES ${outputs} PARENT_SCOPE)
endfunction()

# Sets var to the files' paths below base, one a line: the lists the tests copy by.
function(ku_file_lines var base)
  set(lines "")
  foreach(file IN LISTS ARGN)
    file(RELATIVE_PATH name ${base} ${file})
    string(APPEND lines "${name}\n")
  endforeach()
  set(${var} "${lines}" PARENT_SCOPE)
endfunction()

# The list of every shipped asset, the engine's and its games', for the tests and benchmarks, which
# copy exactly these files out of the build's Files/ into folders of their own: a played tree there
# also holds a run's settings, log, scores, screenshots, lock files, kept files and a crash's
# temporary files, none of which a test may meet. One path below Files/ a line. Run once every
# shipped game is added; sets KU_ASSET_OUTPUTS to all of them and KU_ASSET_LIST to the list.
macro(ku_write_asset_list)
  get_property(ku_game_files GLOBAL PROPERTY KU_SHIPPED_GAME_FILES)
  list(APPEND KU_ASSET_OUTPUTS ${ku_game_files})
  set(KU_ASSET_LIST ${CMAKE_BINARY_DIR}/asset_files.txt)
  ku_file_lines(ku_listed ${KU_FILES} ${KU_ASSET_OUTPUTS})
  file(GENERATE OUTPUT ${KU_ASSET_LIST} CONTENT "${ku_listed}")
endmacro()
