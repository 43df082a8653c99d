# The machinery of the X11 end-to-end cases, sourced by them: an X server
# and openbox of their own, the program started in a fresh home, and the
# steps a person takes in its window and dialogs.
# Usage: source x11session.sh PATH_TO_PROGRAM
# Exit code 77 tells CTest the test was skipped; scripts/bootstrap.sh
# installs these tools, so a full test run never skips.
for tool in Xvfb openbox xdotool xdpyinfo xprop xwininfo; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is not installed (scripts/bootstrap.sh installs it)"
        exit 77
    fi
done
program=$(readlink -f "$1")
work=$(mktemp -d)
xvfb=""
wm=""
app=""
cleanup() {
    [ -n "$app" ] && kill "$app" 2>/dev/null || true
    [ -n "$wm" ] && kill "$wm" 2>/dev/null || true
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# Waits until a command succeeds, at most $1 seconds.
wait_for() {
    local limit=$1; shift
    local deadline=$((SECONDS + limit))
    until "$@" >/dev/null 2>&1; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.05
    done
}

# Our own X server, on a display it picks itself (so parallel runs never
# share one); -noreset, or it would refuse connections while it resets
# after each last client, such as xdpyinfo below, disconnects.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
wait_for 20 test -s "$work/display" || fail "no X server"
export DISPLAY=":$(head -n 1 "$work/display")"
wait_for 20 xdpyinfo || fail "the X server does not answer"
unset QT_QPA_PLATFORM
export LC_ALL=C.UTF-8
# A home of its own: whatever the program or its libraries write there
# (libdbus starts a bus of its own without one) stays out of the user's.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache"
mkdir -p "$HOME"
# A real window manager, which frames the windows with title bars.
openbox --sm-disable >"$work/openbox.txt" 2>&1 &
wm=$!
wait_for 20 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' ||
    fail "openbox did not start: $(cat "$work/openbox.txt")"

start_program() {
    (cd "$work" && exec "$program" >"$work/out.txt" 2>&1) &
    app=$!
    wait_for 20 xdotool search --onlyvisible --name '^Példaprogram$' || fail "the main window did not appear"
    window=$(xdotool search --onlyvisible --name '^Példaprogram$' | head -n 1)
    xdotool windowfocus --sync "$window"
}

# Waits for the program to end and checks its exit code and silence.
expect_exit_0() {
    local rc=0
    wait_for 20 sh -c "! kill -0 $app" || fail "the program did not end"
    wait "$app" || rc=$?
    app=""
    [ "$rc" -eq 0 ] || fail "exit code $rc: $(head -c 3000 "$work/out.txt")"
    [ ! -s "$work/out.txt" ] || fail "the program printed: $(cat "$work/out.txt")"
}

click() { # x y inside the main window
    xdotool mousemove --window "$window" "$1" "$2" click 1
}

# Runs the rest of the line until the dialog titled $1 shows: a click or key
# that comes while the window is still blocked by a closing dialog is dropped.
until_dialog() {
    local title=$1 attempt
    shift
    for attempt in 1 2 3 4 5; do
        "$@"
        wait_for 4 xdotool search --onlyvisible --name "^$title\$" && return 0
    done
    fail "no dialog '$title'"
}
click_for_dialog() { until_dialog "$1" click "$2" "$3"; }
# Presses keys $2... in the main window until the dialog titled $1 shows.
keys_for_dialog() {
    local title=$1
    shift
    until_dialog "$title" sh -c 'xdotool windowfocus --sync "$0" && xdotool key "$@"' "$window" "$@"
}

# Chooses $2 in the file dialog titled $1.
choose_file() {
    wait_for 20 xdotool search --onlyvisible --name "^$1\$" || fail "no dialog '$1'"
    local dialog
    dialog=$(xdotool search --onlyvisible --name "^$1\$" | head -n 1)
    xdotool windowfocus --sync "$dialog"
    xdotool key --clearmodifiers ctrl+a
    xdotool type --delay 5 "$2"
    xdotool key Return
    wait_for 20 sh -c "! xdotool search --onlyvisible --name '^$1\$'" || fail "dialog '$1' stayed open"
}

size_is() { [ -f "$1" ] && [ "$(stat -c %s "$1")" -eq "$2" ]; }

# A record: make and model, horsepower, weight, colour, plate; the bytes
# that carry no meaning are filled with $6 (octal escape).
record() {
    local pad=$6
    field() { # text capacity
        local text=$1 cap=$2 i
        printf "\\$(printf %03o ${#text})%s" "$text"
        for ((i = ${#text}; i < cap; i++)); do printf "$pad"; done
    }
    int32() { # little-endian
        local v=$(( $1 & 0xFFFFFFFF ))
        printf "\\$(printf %03o $((v & 255)))\\$(printf %03o $(((v >> 8) & 255)))\\$(printf %03o $(((v >> 16) & 255)))\\$(printf %03o $(((v >> 24) & 255)))"
    }
    field "$1" 30; printf "$pad"; int32 "$2"; int32 "$3"; field "$4" 7; field "$5" 7
}

# Sets X, Y, WIDTH and HEIGHT to window $1's client area on the screen.
# (xdotool's position counts a window manager's frame offset twice.)
client_of() {
    local info
    info=$(xwininfo -id "$1") || return 1
    X=$(sed -n 's/^ *Absolute upper-left X: *//p' <<<"$info")
    Y=$(sed -n 's/^ *Absolute upper-left Y: *//p' <<<"$info")
    WIDTH=$(sed -n 's/^ *Width: *//p' <<<"$info")
    HEIGHT=$(sed -n 's/^ *Height: *//p' <<<"$info")
}

# Sets FX, FY, FW and FH to the frame of window $1 as the user sees it:
# the window manager's extents (_NET_FRAME_EXTENTS) around the client area.
# Fails while the window has no title bar yet.
frame_of() {
    local extents left right top bottom
    extents=$(xprop -id "$1" _NET_FRAME_EXTENTS) || return 1
    IFS=', ' read -r left right top bottom <<<"${extents#*= }"
    [ "$top" -gt 0 ] 2>/dev/null || return 1
    client_of "$1" || return 1
    FX=$((X - left)) FY=$((Y - top)) FW=$((WIDTH + left + right)) FH=$((HEIGHT + top + bottom))
}

# A fixture of two records with stray bytes, opened through the real dialog
# and saved again: the saved file holds the same cars with clean padding.
open_and_resave() {
    { record "Trabant 601" 26 615 "kek" "AA-11" '\245'; record "Wartburg" -1 900 "" "XY" '\132'; } >"$work/fixture"
    { record "Trabant 601" 26 615 "kek" "AA-11" '\0'; record "Wartburg" -1 900 "" "XY" '\0'; } >"$work/fixture.meaningful"
    keys_for_dialog "Open existing file" ctrl+o
    choose_file "Open existing file" "$work/fixture"
    click_for_dialog "Save file as" 45 61
    choose_file "Save file as" "$work/again"
    wait_for 20 size_is "$work/again" 112 || fail "the re-saved file is not 112 bytes"
    cmp "$work/again" "$work/fixture.meaningful" || fail "the opened rows differ"
}
