# Shared by scripts/windows and scripts/test: the cross-built Windows program and its tests under
# Wine. Everything it fetches, builds or starts lives in build/windows.
windows_build="$root/build/windows"
windows_sources="$windows_build/sources"
wine_dir=/usr/lib/wine  # Debian's wine64 keeps its loader and server here

# Fetches the sources of Debian's Dear ImGui and FreeType packages through a private apt
# configuration (only a deb-src entry for bookworm main; the system's own lists are left alone)
# and unpacks their original tarballs. Done once per build folder.
fetch_windows_sources() {
  [[ -f "$windows_sources/imgui/imgui.h" && -f "$windows_sources/freetype/CMakeLists.txt" ]] && return 0
  local apt="$windows_sources/apt"
  mkdir -p "$apt/parts" "$apt/lists/partial" "$apt/cache/archives/partial"
  cat > "$apt/parts/korvel-sources.sources" <<SOURCES
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
  local opts=(-o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$apt/parts"
              -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache" -o "Debug::NoLocking=1")
  apt-get "${opts[@]}" -qq update
  (cd "$windows_sources" && apt-get "${opts[@]}" -qq source --download-only imgui freetype) 2>&1 |
    grep -v "unsandboxed" >&2 || true
  local name tarball
  for name in imgui freetype; do
    tarball="$(ls "$windows_sources"/${name}_*.orig.tar.xz | head -n 1)"
    rm -rf "${windows_sources:?}/$name"
    mkdir -p "$windows_sources/$name"
    tar -xJf "$tarball" -C "$windows_sources/$name" --strip-components=1
  done
}

build_windows() {
  fetch_windows_sources
  configure_build "$windows_build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS_DEBUG=-O1 -DKORVEL_IMGUI_SOURCE_DIR="$windows_sources/imgui" \
    -DKORVEL_FREETYPE_SOURCE_DIR="$windows_sources/freetype"
}

# A private Wine prefix, quiet, with one Wine server kept running for the whole stage so that
# each test program starts in a fraction of a second.
start_wine() {
  export WINEPREFIX="$windows_build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="winemenubuilder.exe=d"
  mkdir -p "$WINEPREFIX"
  # Fails when a server of this prefix already runs, which then serves just as well.
  "$wine_dir/wineserver64" -p 2>/dev/null || true
  # The first start of a fresh prefix sets it up (about 15 s).
  "$wine_dir/wine64" wineboot --init >/dev/null 2>&1 || true
}

# Only the server of our own prefix: never one a developer runs.
stop_wine() {
  [[ "${WINEPREFIX:-}" == "$windows_build/wineprefix" ]] || return 0
  "$wine_dir/wineserver64" -k 2>/dev/null || true
}

# A PulseAudio server of our own with a null sink, which Wine's audio driver plays into.
start_pulse() {
  export XDG_RUNTIME_DIR="$windows_build/pulse"
  export PULSE_RUNTIME_PATH="$XDG_RUNTIME_DIR/pulse" PULSE_SERVER="unix:$XDG_RUNTIME_DIR/pulse/native"
  mkdir -p "$PULSE_RUNTIME_PATH"
  chmod 700 "$XDG_RUNTIME_DIR"
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --use-pid-file=no \
    -L module-native-protocol-unix -L "module-null-sink sink_name=korvel_null rate=48000" \
    >"$windows_build/pulse.log" 2>&1 &
  pulse_pid=$!
  local _
  for _ in $(seq 100); do pactl info >/dev/null 2>&1 && return 0; sleep 0.1; done
  echo "PulseAudio did not start (see build/windows/pulse.log)" >&2
  return 1
}

stop_pulse() { [[ -n "${pulse_pid:-}" ]] && kill "$pulse_pid" 2>/dev/null || true; }

# An X server of our own on a free display, large enough for the program's whole window; Wine
# draws its windows there. The test programs see it too (the GPU tests need one).
start_windows_display() {
  windows_saved_display="${DISPLAY-}"
  local n=120
  while [[ -e "/tmp/.X$n-lock" || -e "/tmp/.X11-unix/X$n" ]]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp -noreset >"$windows_build/xvfb.log" 2>&1 &
  windows_xvfb_pid=$!
  local _
  for _ in $(seq 100); do
    if DISPLAY=":$n" xdpyinfo >/dev/null 2>&1; then
      export DISPLAY=":$n"
      return 0
    fi
    sleep 0.1
  done
  echo "Xvfb did not start on :$n (see build/windows/xvfb.log)" >&2
  return 1
}

# Gives the display back to what it was before the stage.
stop_windows_display() {
  [[ -n "${windows_xvfb_pid:-}" ]] || return 0
  kill "$windows_xvfb_pid" 2>/dev/null || true
  windows_xvfb_pid=""
  export DISPLAY="${windows_saved_display-}"
}

# gray_stats IMAGE WIDTHxHEIGHT+X+Y: the mean and the standard deviation (0 to 1) of a part of a
# picture in shades of grey.
gray_stats() {
  convert "$1" -crop "$2" +repage -colorspace Gray -format "%[fx:mean] %[fx:standard_deviation]" info:
}

# at_least VALUE LIMIT: whether a decimal number is at least the limit.
at_least() { awk -v v="$1" -v l="$2" 'BEGIN { exit !(v >= l) }'; }

# expect_run WHAT SECONDS CODE PATTERN ARGS...: runs korvel.exe with ARGS for at most SECONDS,
# fails unless it exits with CODE (124: still running when stopped) and its standard output and
# error together hold the extended regular expression PATTERN.
expect_run() {
  local what="$1" seconds="$2" code="$3" pattern="$4" got=0
  shift 4
  local log="$windows_build/korvel-run.log"
  timeout "$seconds" "$wine_dir/wine64" "$windows_build/korvel.exe" "$@" >"$log" 2>&1 </dev/null || got=$?
  if [[ "$got" -ne "$code" ]] || ! grep -Eq "$pattern" "$log"; then
    echo "korvel.exe $what: exit code $got (want $code), output:" >&2
    cat "$log" >&2
    return 1
  fi
  echo "korvel.exe $what: ok"
}

# The real program under Wine: its listings, a bad option, a windowed start that falls back to
# headless, and a headless run into WASAPI while the null sink's monitor is recorded.
check_windows_program() {
  local failed=0
  expect_run "--help" 60 0 "USAGE:" --help || failed=1
  expect_run "--list-bus-layouts" 60 0 "0 in / 2 out" --list-bus-layouts || failed=1
  expect_run "--list-devices" 60 0 "Null Output" --list-devices || failed=1
  # Wine has no MIDI devices without a sound system's sequencer: the list is empty.
  expect_run "--list-midi" 60 0 "MIDI inputs" --list-midi || failed=1
  expect_run "--list-presets" 60 0 "presets" --list-presets || failed=1
  expect_run "a bad option" 60 2 "unknown arguments" --no-such-option || failed=1
  # Without a display no window can be made: a windowed start says so and plays on headless.
  DISPLAY= expect_run "a windowed start without a display" 20 124 "falling back to headless mode" -v || failed=1

  local log="$windows_build/korvel-headless.log" recording="$windows_build/korvel-headless.wav"
  parecord --device=korvel_null.monitor --file-format=wav "$recording" &
  local recorder=$!
  timeout 6 "$wine_dir/wine64" "$windows_build/korvel.exe" --headless -v >"$log" 2>&1 </dev/null || true
  kill "$recorder" 2>/dev/null || true
  wait "$recorder" 2>/dev/null || true
  local line ok=1
  for line in "^Output: .* Hz, 2 ch" "^Plugin: korVel" "^MIDI input: All devices" "^Ctrl-C to quit"; do
    if ! grep -Eq "$line" "$log"; then
      echo "korvel.exe --headless -v printed no line like '$line':" >&2
      cat "$log" >&2
      ok=0
    fi
  done
  # Seconds of 48 kHz stereo 16-bit audio came through the sink while the program played.
  if [[ "$(stat -c %s "$recording" 2>/dev/null || echo 0)" -lt 200000 ]]; then
    echo "the null sink's monitor recorded almost nothing" >&2
    ok=0
  fi
  if [[ "$ok" -eq 1 ]]; then echo "korvel.exe --headless -v: ok"; else failed=1; fi
  return "$failed"
}

# peak_while_pressed KEY FILE: presses and releases the key three times while the null sink's
# monitor is recorded into FILE, and prints the recording's peak level (0 to 1).
peak_while_pressed() {
  local key="$1" file="$2" _
  parecord --device=korvel_null.monitor --file-format=wav "$file" &
  local recorder=$!
  sleep 0.5
  for _ in 1 2 3; do
    xdotool keydown "$key"
    sleep 0.3
    xdotool keyup "$key"
    sleep 0.2
  done
  sleep 0.5
  kill "$recorder" 2>/dev/null || true
  wait "$recorder" 2>/dev/null || true
  sox "$file" -n stat 2>&1 | awk '/^Maximum amplitude/ { print $3 }'
}

# The window under Wine, driven as a user would with xdotool: the menu bar and the editor in a
# screenshot, the Settings menu opened, the editor's own key and, after Ctrl+K, a note key heard
# in the null sink, and Alt+F4, after which the program ends. The pictures stay in
# build/windows/window-shots.
check_windows_window() {
  local log="$windows_build/korvel-window.log" shots="$windows_build/window-shots"
  local recording="$windows_build/korvel-window.wav"
  rm -rf "$shots"
  mkdir -p "$shots"
  "$wine_dir/wine64" "$windows_build/korvel.exe" -v >"$log" 2>&1 </dev/null &
  local program=$! window="" failed=0 _
  for _ in $(seq 300); do
    window="$(xdotool search --onlyvisible --name '^korVel$' 2>/dev/null | head -n 1)"
    [[ -n "$window" ]] && break
    sleep 0.1
  done
  if [[ -z "$window" ]]; then
    echo "korvel.exe showed no window, output:" >&2
    cat "$log" >&2
    kill "$program" 2>/dev/null || true
    return 1
  fi
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$window")"
  # The menu bar: light, with the titles' dark letters in it. The editor's page below it: dark,
  # but drawn (a black area has no detail). The first frames take a moment to come through.
  local bar page drawn=0
  for _ in $(seq 15); do
    sleep 1
    import -window root "$shots/window.png"
    read -r -a bar <<<"$(gray_stats "$shots/window.png" "120x14+$((X + 2))+$((Y + 2))")"
    read -r -a page <<<"$(gray_stats "$shots/window.png" "$((WIDTH - 40))x$((HEIGHT - 60))+$((X + 20))+$((Y + 40))")"
    if at_least "${bar[0]}" 0.6 && at_least "${bar[1]}" 0.1 &&
       at_least "${page[0]}" 0.05 && at_least "${page[1]}" 0.05; then
      drawn=1
      break
    fi
  done
  if [[ "$drawn" -eq 1 ]]; then
    echo "korvel.exe window: menu bar and editor drawn"
  else
    echo "korvel.exe window: the screenshot shows no menu bar or no editor" \
         "(bar ${bar[*]}, page ${page[*]}); see $shots/window.png" >&2
    failed=1
  fi

  # Settings opens below its title over the editor's dark page.
  xdotool mousemove "$((X + 30))" "$((Y + 9))" click 1
  sleep 1
  import -window root "$shots/settings-menu.png"
  local menu
  read -r -a menu <<<"$(gray_stats "$shots/settings-menu.png" "120x80+$((X + 10))+$((Y + 30))")"
  if at_least "${menu[0]}" 0.6 && at_least "${menu[1]}" 0.1; then
    echo "korvel.exe window: the Settings menu opens"
  else
    echo "korvel.exe window: no menu opened (${menu[*]}); see $shots/settings-menu.png" >&2
    failed=1
  fi
  xdotool key Escape
  sleep 0.3
  xdotool key Escape

  # A click on an empty corner of the editor gives it the keys. 1 is the editor's own: it plays the
  # first sound. The computer keyboard is off at the start; Ctrl+K, which the editor leaves to the
  # window around it, turns it on, and then A plays a note.
  xdotool mousemove "$((X + WIDTH - 20))" "$((Y + HEIGHT - 20))" click 1
  sleep 0.5
  local peak
  peak="$(peak_while_pressed 1 "$windows_build/korvel-window-1.wav")"
  if at_least "${peak:-0}" 0.005; then
    echo "korvel.exe window: 1 over the editor played its first sound (peak $peak)"
  else
    echo "korvel.exe window: 1 over the editor played nothing (peak ${peak:-none})" >&2
    failed=1
  fi
  xdotool key ctrl+k
  for _ in $(seq 30); do
    grep -q "^computer keyboard: ON (request)" "$log" && break
    sleep 0.1
  done
  peak="$(peak_while_pressed a "$recording")"
  if grep -q "^computer keyboard: ON (request)" "$log" && at_least "${peak:-0}" 0.005; then
    echo "korvel.exe window: Ctrl+K and a note key played a note (peak $peak)"
  else
    echo "korvel.exe window: no note heard after Ctrl+K and A (peak ${peak:-none}), output:" >&2
    cat "$log" >&2
    failed=1
  fi

  # Alt+F4 closes the window as its frame's close box would, and the program ends.
  xdotool key alt+F4
  local code=124
  for _ in $(seq 150); do
    if ! kill -0 "$program" 2>/dev/null; then
      code=0
      wait "$program" || code=$?
      break
    fi
    sleep 0.1
  done
  if [[ "$code" -eq 124 ]]; then kill "$program" 2>/dev/null || true; fi
  if [[ "$code" -eq 0 ]] && grep -q "^Goodbye!" "$log"; then
    echo "korvel.exe window: closing it ends the program"
  else
    echo "korvel.exe window: after closing, exit code $code (want 0) and output:" >&2
    cat "$log" >&2
    failed=1
  fi
  return "$failed"
}

# The whole Windows stage: build, the test programs one test at a time under Wine, the program.
run_windows_stage() {
  build_windows
  start_windows_display
  start_wine
  start_pulse
  local failed=0
  # Under Wine every test starts a Windows process and background work runs slower than
  # natively: a test that fails is run once more before it counts.
  ctest --test-dir "$windows_build" -j "$jobs" --output-on-failure --no-tests=error --repeat until-pass:2 || failed=1
  check_windows_program || failed=1
  check_windows_window || failed=1
  stop_pulse
  stop_wine
  stop_windows_display
  return "$failed"
}
