# A real X server of the script's own, for what Xvfb ignores: keyboard layouts (setxkbmap) and
# display mode changes (xrandr). Xorg with its dummy video driver, a few modes and RandR, which
# needs no device and so starts for any user; Xorg picks a free display number itself
# (-displayfd). With a window manager (openbox) a full-screen window follows the screen's size, as
# on a desktop.
# Sourced after lib/taps.bash: the server and the window manager are stopped on every way out of
# the script, the program first, each with a bounded wait.
xorg_pid=""
wm_pid=""

# Ends a process of the script's: asked first, then killed once it has had 5 seconds.
stop_within_bound() {  # pid
  [ -n "$1" ] || return 0
  kill "$1" 2>/dev/null || return 0
  local tries=0
  while kill -0 "$1" 2>/dev/null && [ "$tries" -lt 50 ]; do
    sleep 0.1
    tries=$((tries + 1))
  done
  kill -9 "$1" 2>/dev/null || true
}
stop_xorg() {
  stop_within_bound "$pid"
  stop_within_bound "$wm_pid"
  stop_within_bound "$xorg_pid"
}
trap 'stop_xorg; cleanup' EXIT

start_xorg() {
  cat > "$work/xorg.conf" <<'EOF'
Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoEnableDevices" "false"
  Option "DontVTSwitch" "true"
EndSection
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 64000
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
  Modeline "1920x1080" 173.00 1920 2048 2248 2576 1080 1083 1088 1120 -hsync +vsync
  Modeline "1280x720" 74.50 1280 1344 1472 1664 720 723 728 748 -hsync +vsync
  Modeline "800x600" 38.25 800 832 912 1024 600 603 607 624 -hsync +vsync
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Modes "1920x1080" "1280x720" "800x600"
    Virtual 1920 1080
  EndSubSection
EndSection
EOF
  command -v Xorg > /dev/null || fail "no Xorg (setup.sh --tests installs it with its dummy driver)"
  Xorg -displayfd 3 -config "$work/xorg.conf" -noreset -nolisten tcp -novtswitch -sharevts \
    -logfile "$work/xorg.log" 3> "$work/display_number" > "$work/xorg.out" 2>&1 &
  xorg_pid=$!
  # The number is written once the server takes connections.
  wait_for 30 test -s "$work/display_number" ||
    fail "Xorg did not start: $(tail -n 5 "$work/xorg.out" "$work/xorg.log" 2>/dev/null)"
  export DISPLAY=":$(head -n 1 "$work/display_number")"
  unset XAUTHORITY  # the server of xvfb-run's cookie is not this one, and this one asks for none
  echo "Xorg's dummy driver on $DISPLAY: $(xrandr | grep -c '^ ') modes"
}

start_window_manager() {
  openbox > "$work/openbox.out" 2>&1 &
  wm_pid=$!
  wait_for 20 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' ||
    fail "openbox did not start: $(tail -n 5 "$work/openbox.out")"
}

# The screen's current mode, as xrandr reports it: "1280x720".
desktop_mode() { xrandr | sed -n 's/^Screen 0:.* current \([0-9]*\) x \([0-9]*\),.*/\1x\2/p'; }

# A second window to take the focus from the game, in the screen's top-left corner: its id in
# `other`.
other=""
open_other_window() {
  xmessage -geometry 300x100+40+40 "another window" > /dev/null 2>&1 &
  helpers+=("$!")
  wait_for 20 sh -c 'xdotool search --name "^xmessage$" > /dev/null 2>&1' || fail "the other window did not open"
  other=$(xdotool search --name "^xmessage$" | head -n 1)
}
focused() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }
alt_tab() { xdotool keydown alt; sleep 0.1; xdotool key Tab; sleep 0.1; xdotool keyup alt; }

# Alt+Tab to the other window and back: the desktop stays at the mode it chose throughout, and
# the game goes on drawing meanwhile, as its pointer shows where the mouse went (x, y in window
# pixels, over a part the other window leaves free).
alt_tab_keeps_the_mode() {  # mode, x, y
  local mode=$1 x=$2 y=$3
  alt_tab
  wait_for 10 focused "$other" || fail "Alt+Tab gave the other window no focus"
  xdotool mousemove --window "$window" "$x" "$y"
  pointer_seen() { window_has 232,232,245 "$x" "$y" $((x + 30)) $((y + 35)) 20; }
  mode_left_or_pointer_seen() { [ "$(desktop_mode)" != "$mode" ] || pointer_seen; }
  wait_for 20 mode_left_or_pointer_seen || true
  [ "$(desktop_mode)" = "$mode" ] || fail "after Alt+Tab the desktop is at $(desktop_mode), not at the $mode it chose"
  pointer_seen || fail "the game stopped drawing once another window had the focus"
  alt_tab
  wait_for 10 focused "$window" || fail "Alt+Tab did not give the game the focus back"
  [ "$(desktop_mode)" = "$mode" ] || fail "back in the game the desktop is at $(desktop_mode)"
}
