# The scrambler's built-in values: the keys, the checksum and key-derivation constants and the
# score-record marker. Every reader and writer of scrambled texts must use the same set, so they
# live here once, as cache settings, and reach the code only through the generated game_config.h.
# The checks below reject values that would break the read-back; their messages never echo a value.

set(KU_GAME_KEY "Slate Ember Thornwood" CACHE STRING
  "Input of the derived default key: 21 characters, three words joined by single spaces")
set(KU_REG_KEY "K7QX2M9R" CACHE STRING
  "Key of the credential token: 8 upper-case letters and digits")
set(KU_CHECKSUM_MULTIPLIER 173 CACHE STRING "Scrambler checksum multiplier (positive)")
set(KU_CHECKSUM_MODULUS 999331 CACHE STRING "Scrambler checksum modulus (1 to 1000000)")
# Each derivation chain maps a to ((a + GameWeek + j * multiplier) mod modulus) + offset.
set(KU_CHAIN1 "7;61;40" CACHE STRING "Derivation chain 1: multiplier;modulus;offset")
set(KU_CHAIN2 "11;89;35" CACHE STRING "Derivation chain 2: multiplier;modulus;offset")
set(KU_CHAIN3 "5;73;48" CACHE STRING "Derivation chain 3: multiplier;modulus;offset")
set(KU_CHAIN4 "13;83;37" CACHE STRING "Derivation chain 4: multiplier;modulus;offset")
# The marker between a record's fields and its thirty values, as character codes: 13 codes from
# 33 to 255, none of them 124 ("|"), at least one above 127 so that no typed ASCII name holds it.
set(KU_SCORE_MARKER_CODES "126;35;64;214;61;42;94;177;37;126;33;201;43" CACHE STRING
  "Score-record marker: 13 character codes")

# --- Checks --------------------------------------------------------------------------------------
string(LENGTH "${KU_GAME_KEY}" _ku_len)
if(NOT _ku_len EQUAL 21 OR NOT KU_GAME_KEY MATCHES "^[A-Za-z]+ [A-Za-z]+ [A-Za-z]+$")
  message(FATAL_ERROR "KU_GAME_KEY must be 21 characters: three words joined by single spaces")
endif()
string(LENGTH "${KU_REG_KEY}" _ku_len)
if(NOT _ku_len EQUAL 8 OR NOT KU_REG_KEY MATCHES "^[A-Z0-9]+$")
  message(FATAL_ERROR "KU_REG_KEY must be 8 upper-case letters and digits")
endif()
if(NOT KU_CHECKSUM_MULTIPLIER MATCHES "^[0-9]+$" OR KU_CHECKSUM_MULTIPLIER LESS 1
   OR KU_CHECKSUM_MULTIPLIER GREATER 1000000)
  message(FATAL_ERROR "KU_CHECKSUM_MULTIPLIER must be a positive whole number up to 1000000")
endif()
if(NOT KU_CHECKSUM_MODULUS MATCHES "^[0-9]+$" OR KU_CHECKSUM_MODULUS LESS 1
   OR KU_CHECKSUM_MODULUS GREATER 1000000)
  message(FATAL_ERROR "KU_CHECKSUM_MODULUS must be from 1 to 1000000 (six-digit checksum fields)")
endif()
foreach(_ku_chain KU_CHAIN1 KU_CHAIN2 KU_CHAIN3 KU_CHAIN4)
  list(LENGTH ${_ku_chain} _ku_n)
  if(NOT _ku_n EQUAL 3)
    message(FATAL_ERROR "${_ku_chain} must be three numbers: multiplier;modulus;offset")
  endif()
  list(GET ${_ku_chain} 0 _ku_mul)
  list(GET ${_ku_chain} 1 _ku_mod)
  list(GET ${_ku_chain} 2 _ku_off)
  foreach(_ku_v ${_ku_mul} ${_ku_mod} ${_ku_off})
    if(NOT _ku_v MATCHES "^[0-9]+$" OR _ku_v LESS 1 OR _ku_v GREATER 1000)
      message(FATAL_ERROR "${_ku_chain}: each constant must be a positive whole number up to 1000")
    endif()
  endforeach()
  math(EXPR _ku_top "${_ku_mod} + ${_ku_off}")
  if(_ku_top GREATER 128)
    message(FATAL_ERROR "${_ku_chain}: modulus + offset must not exceed 128 (7-bit key characters)")
  endif()
  string(REPLACE ";" ", " ${_ku_chain}_INIT "${${_ku_chain}}")
endforeach()
list(LENGTH KU_SCORE_MARKER_CODES _ku_n)
if(NOT _ku_n EQUAL 13)
  message(FATAL_ERROR "KU_SCORE_MARKER_CODES must hold 13 character codes")
endif()
set(_ku_high 0)
foreach(_ku_code ${KU_SCORE_MARKER_CODES})
  if(NOT _ku_code MATCHES "^[0-9]+$" OR _ku_code LESS 33 OR _ku_code GREATER 255
     OR _ku_code EQUAL 124)
    message(FATAL_ERROR "KU_SCORE_MARKER_CODES: each code must be 33 to 255 and not 124")
  endif()
  if(_ku_code GREATER 127)
    set(_ku_high 1)
  endif()
endforeach()
if(NOT _ku_high)
  message(FATAL_ERROR "KU_SCORE_MARKER_CODES: at least one code must be above 127")
endif()
string(REPLACE ";" ", " KU_SCORE_MARKER_INIT "${KU_SCORE_MARKER_CODES}")
