# ku_add_game: a game from a folder of its own: its library, its program, and its files laid out
# where the program finds them. This one call is all the CMake a game needs.
#
#   ku_add_game(<target> NUMBER <n> TITLE <word1> <word2> SOURCES <file>...
#               MODULE <function> | MAIN <file>
#               [PROGRAM <name>] [ASSETS <file>...] [MUSIC <file>...] [FILES_DIR <dir>]
#               [NOT_SHIPPED])
#
# Paths may be relative: a source, main or asset path to the folder of the CMakeLists.txt that
# makes the call (the game's folder), FILES_DIR to that folder's build folder.
#
# - NUMBER and TITLE: the game's identity, GameWeek and GameName1/GameName2. The sources read them
#   from the generated header "game_info.h" (cv::game_info::kNumber, kTitle1, kTitle2).
# - SOURCES: the game's code, built into the library <target> (which links kestrow_engine and has
#   the game's folder on its include path, for a test that includes the game's headers).
# - MODULE: the function of the sources that returns the game's module, declared there as
#   `const cv::GameModule& <function>();` (namespaces allowed: "whack::Module"); ku_add_game
#   writes the main, which installs the stop signals and calls RunProgram with it. MAIN instead:
#   a main of the game's own, which must do both itself (src/main.cpp does).
# - PROGRAM: the program's name; by default the title words in lower case joined by "_"
#   ("kestrow_up"), which must differ from <target>, the library's. It is built beside FILES_DIR,
#   where the engine looks for its Files/, and installed with the files unless NOT_SHIPPED.
# - ASSETS: the files of the game's own folder (its images, its sounds NNN.wav, the title
#   screen's "logo.png" and "menu.png", its fonts), copied into FILES_DIR/NNN/ under their own
#   names; MUSIC: its song rules files, into FILES_DIR/NNN/music/. The engine's own files of a game
#   folder (cmake/assets.cmake) are copied in beside them, so every game finds them where the
#   engine loads them.
# - FILES_DIR: a folder named "Files" where the game's folder is laid out; by default the build's
#   Files/, where Files/Common/ is. Elsewhere (a test's fixture) the engine's Common/ is copied
#   there too, so that the program beside it starts with everything.
# - NOT_SHIPPED: neither installed nor listed with the shipped assets.
#
# A shipped game is added before ku_write_asset_list() (the top CMakeLists.txt says where), since
# that call lists every shipped game's files; a later one stops the configure and says so.
#
# Sets <target>_FOLDER (the folder's name, "027"), <target>_ASSET_FILES (every file laid out in
# it) and <target>_PROGRAM (the program's target) in the caller's scope, and makes
# <target>_assets the target that lays them out.
function(ku_add_game target)
  cmake_parse_arguments(PARSE_ARGV 1 G "NOT_SHIPPED" "NUMBER;FILES_DIR;MODULE;MAIN;PROGRAM"
                        "TITLE;SOURCES;ASSETS;MUSIC")
  list(LENGTH G_TITLE title_words)
  if(NOT G_NUMBER MATCHES "^[0-9]+$" OR NOT title_words EQUAL 2 OR NOT G_SOURCES)
    message(FATAL_ERROR "ku_add_game(${target}): NUMBER, two TITLE words and SOURCES are needed")
  endif()
  if((G_MODULE AND G_MAIN) OR (NOT G_MODULE AND NOT G_MAIN))
    message(FATAL_ERROR "ku_add_game(${target}): give either MODULE (the function that returns "
                        "the game's module) or MAIN (a main of the game's own)")
  endif()
  if(G_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "ku_add_game(${target}): unknown arguments: ${G_UNPARSED_ARGUMENTS}")
  endif()
  get_property(list_written GLOBAL PROPERTY KU_ASSET_LIST_WRITTEN)
  if(list_written AND NOT G_NOT_SHIPPED)
    message(FATAL_ERROR "ku_add_game(${target}): a shipped game must be added before "
                        "ku_write_asset_list() in the top CMakeLists.txt; move its add_subdirectory "
                        "up to the place marked there, or add NOT_SHIPPED")
  endif()
  if(NOT G_FILES_DIR)
    set(G_FILES_DIR ${KU_FILES})
  endif()
  get_filename_component(G_FILES_DIR "${G_FILES_DIR}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_BINARY_DIR})
  get_filename_component(files_name "${G_FILES_DIR}" NAME)
  if(NOT files_name STREQUAL "Files")
    message(FATAL_ERROR "ku_add_game(${target}): FILES_DIR must be a folder named Files, the one "
                        "the program looks for beside itself")
  endif()
  get_filename_component(program_dir "${G_FILES_DIR}" DIRECTORY)
  set(here ${CMAKE_CURRENT_SOURCE_DIR})
  foreach(var G_SOURCES G_ASSETS G_MUSIC)
    set(absolute)
    foreach(path IN LISTS ${var})
      get_filename_component(path "${path}" ABSOLUTE BASE_DIR ${here})
      list(APPEND absolute "${path}")
    endforeach()
    set(${var} ${absolute})
  endforeach()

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
  target_include_directories(${target} PRIVATE ${info_dir} PUBLIC ${here})
  target_link_libraries(${target} PUBLIC kestrow_engine)

  # The program, beside the Files/ it starts from.
  if(G_PROGRAM)
    set(program ${G_PROGRAM})
  else()
    string(TOLOWER "${KU_GAME_TITLE1}_${KU_GAME_TITLE2}" program)
    string(REGEX REPLACE "[^a-z0-9_]" "_" program "${program}")
  endif()
  if(program STREQUAL target)
    message(FATAL_ERROR "ku_add_game(${target}): the program is named ${program} too; give the "
                        "game's library another name (${target}_game) or the program one (PROGRAM)")
  endif()
  if("${program_dir}/${program}" STREQUAL CMAKE_CURRENT_BINARY_DIR)
    message(FATAL_ERROR "ku_add_game(${target}): the program ${program} would be built over the "
                        "game's build folder of the same name; give add_subdirectory another one")
  endif()
  if(G_MAIN)
    get_filename_component(main "${G_MAIN}" ABSOLUTE BASE_DIR ${here})
  else()
    string(REGEX REPLACE "^::" "" module "${G_MODULE}")
    string(REGEX MATCH "^(.*)::([^:]+)$" qualified "${module}")
    if(qualified)
      set(declaration "namespace ${CMAKE_MATCH_1} { const cv::GameModule& ${CMAKE_MATCH_2}(); }")
    else()
      set(declaration "const cv::GameModule& ${module}();")
    endif()
    set(main ${info_dir}/main.cpp)
    file(CONFIGURE OUTPUT ${main} CONTENT "// Generated by ku_add_game (cmake/games.cmake): the main of ${target}.
#include \"engine/game_module.h\"
#include \"platform/system.h\"

${declaration}

int main() {
  cv::plat::InstallStopSignals();
  return cv::RunProgram(${module}());
}
")
  endif()
  add_executable(${program} ${main})
  target_link_libraries(${program} PRIVATE ${target})
  set_target_properties(${program} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${program_dir})

  set(outputs)
  set(copies)
  foreach(source IN LISTS G_ASSETS)
    get_filename_component(name "${source}" NAME)
    list(APPEND copies "${source}|${folder}/${name}")
  endforeach()
  foreach(source IN LISTS G_MUSIC)
    get_filename_component(name "${source}" NAME)
    list(APPEND copies "${source}|${folder}/music/${name}")
  endforeach()
  foreach(name IN LISTS KU_ENGINE_GAME_FILES)
    list(APPEND copies "${KU_ASSET_SOURCES}/${name}|${folder}/${name}")
  endforeach()
  # One copy of Common/ for each Files/ folder, however many games share it.
  set(common_copies)
  get_property(common_laid_out GLOBAL PROPERTY KU_COMMON_COPIED_TO)
  if(NOT G_FILES_DIR STREQUAL KU_FILES AND NOT G_FILES_DIR IN_LIST common_laid_out)
    set_property(GLOBAL APPEND PROPERTY KU_COMMON_COPIED_TO ${G_FILES_DIR})
    foreach(file IN LISTS KU_ASSET_OUTPUTS)
      file(RELATIVE_PATH name ${KU_FILES} ${file})
      if(name MATCHES "^Common/")
        list(APPEND common_copies "${file}|${name}")
      endif()
    endforeach()
  endif()
  set(common_outputs)
  foreach(entry IN LISTS copies common_copies)
    string(REPLACE "|" ";" pair "${entry}")
    list(GET pair 0 source)
    list(GET pair 1 name)
    get_filename_component(sub "${name}" DIRECTORY)
    add_custom_command(OUTPUT "${G_FILES_DIR}/${name}"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${G_FILES_DIR}/${sub}"
      COMMAND ${CMAKE_COMMAND} -E copy "${source}" "${G_FILES_DIR}/${name}"
      DEPENDS "${source}"
      VERBATIM)
    if(name MATCHES "^Common/")
      list(APPEND common_outputs "${G_FILES_DIR}/${name}")
    else()
      list(APPEND outputs "${G_FILES_DIR}/${name}")
    endif()
  endforeach()
  # music/ is made on every build even when it holds nothing (a no-op once it exists, and it
  # comes back if someone deletes it).
  add_custom_target(${target}_assets
    COMMAND ${CMAKE_COMMAND} -E make_directory ${game_dir}/music
    DEPENDS ${outputs} ${common_outputs}
    VERBATIM)
  add_dependencies(${target}_assets ku_engine_assets)
  # The program cannot start without its files, so building it alone lays them out.
  add_dependencies(${program} ${target}_assets)

  if(NOT G_NOT_SHIPPED)
    add_dependencies(ku_assets ${target}_assets)
    foreach(file IN LISTS outputs)
      file(RELATIVE_PATH installed ${CMAKE_BINARY_DIR} ${file})
      get_filename_component(sub ${installed} DIRECTORY)
      install(FILES ${file} DESTINATION ${sub})
    endforeach()
    file(RELATIVE_PATH installed_files ${CMAKE_BINARY_DIR} ${G_FILES_DIR})
    install(DIRECTORY DESTINATION ${installed_files}/${folder}/music)
    file(RELATIVE_PATH installed_program ${CMAKE_BINARY_DIR} ${program_dir})
    if(NOT installed_program)
      set(installed_program .)
    endif()
    install(TARGETS ${program} RUNTIME DESTINATION ${installed_program})
    set_property(GLOBAL APPEND PROPERTY KU_SHIPPED_GAME_FILES ${outputs})
  endif()
  set(${target}_FOLDER ${folder} PARENT_SCOPE)
  set(${target}_ASSET_FILES ${outputs} PARENT_SCOPE)
  set(${target}_PROGRAM ${program} PARENT_SCOPE)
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
  set_property(GLOBAL PROPERTY KU_ASSET_LIST_WRITTEN TRUE)
  get_property(ku_game_files GLOBAL PROPERTY KU_SHIPPED_GAME_FILES)
  list(APPEND KU_ASSET_OUTPUTS ${ku_game_files})
  set(KU_ASSET_LIST ${CMAKE_BINARY_DIR}/asset_files.txt)
  ku_file_lines(ku_listed ${KU_FILES} ${KU_ASSET_OUTPUTS})
  file(GENERATE OUTPUT ${KU_ASSET_LIST} CONTENT "${ku_listed}")
endmacro()
