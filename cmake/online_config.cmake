# The score server that the online tab talks to. It is a build setting, not a literal in the code:
# the generated game_config.h carries it. The default is a reserved name that never resolves, so a
# build that is not pointed at a real server makes no connection at all.
set(KU_SCORE_SERVER_HOST "scores.kestrow.invalid" CACHE STRING
  "Host name (or IPv4 address) of the online score server")

# A host name goes into the request's Host line and the lookup as it stands: allow only the
# characters of host names, so the setting cannot smuggle anything else into a request.
string(LENGTH "${KU_SCORE_SERVER_HOST}" _ku_len)
if(_ku_len LESS 1 OR _ku_len GREATER 253 OR NOT KU_SCORE_SERVER_HOST MATCHES "^[A-Za-z0-9.-]+$")
  message(FATAL_ERROR "KU_SCORE_SERVER_HOST must be a host name of letters, digits, '.' and '-'")
endif()
