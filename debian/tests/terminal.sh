# Drives orvalis2 in a terminal of its own for the tests beside this file: a tmux server
# of the test's own with one 80x25 window, the program started from a shell that notes
# the terminal's settings before and after it, the screen read back with capture-pane
# and clicks sent as the SGR mouse reports a terminal sends. Sourced, with `work` set to
# an empty folder of the test's own. The test ends the terminal with end_terminal (in its
# EXIT trap, beside whatever else it cleans up).

# In UTF-8, so the screen's box drawing reads back as characters.
export LC_ALL=C.UTF-8
tmux_() { tmux -L "orvalis2-test-$$" -f /dev/null "$@"; }

# Starts orvalis2 in $work/run, with the terminal's settings noted in $work/stty-before and
# $work/stty-after and its exit status in $work/status when it ends. Arguments, if any, are
# the command (and its options) that the shell in the window, and so orvalis2, runs under.
start_panel() {
  # No X display: the tracer draws its picture as text in the terminal.
  tmux_ new-session -d -x 80 -y 25 -c "$work/run" \
    "$* env -u DISPLAY TERM=xterm-256color LC_ALL=C.UTF-8 sh -c 'stty -g >\"$work/stty-before\"; orvalis2; echo \$? >\"$work/status\"; stty -g >\"$work/stty-after\"; sleep 600'"
}

# Ends the terminal's tmux server, and with it the window.
end_terminal() { tmux_ kill-server 2>/dev/null || true; }

screen() { tmux_ capture-pane -p; }

# Waits (at most $2 seconds, 30 by default) until the screen shows the text $1.
wait_for() {
  local limit=$((${2:-30} * 10)) i
  for i in $(seq "$limit"); do
    screen | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  echo "the screen never showed '$1':" >&2
  screen >&2
  return 1
}

# Waits (at most 60 s) until the file $1 exists.
wait_for_file() {
  local i
  for i in $(seq 600); do
    [ -e "$1" ] && return 0
    sleep 0.1
  done
  echo "$1 never appeared; the screen:" >&2
  screen >&2
  return 1
}

# A click of the left button at screen row $1, column $2 (both from 0).
click() {
  local at="$(($2 + 1));$(($1 + 1))"
  tmux_ send-keys -l "$(printf '\033[<0;%sM\033[<0;%sm' "$at" "$at")"
}

# The text at screen row $1, from column $2 (both from 0), as long as $3.
text_at() {
  local line
  line=$(screen | sed -n "$(($1 + 1))p")
  printf '%s' "${line:$2:${#3}}"
}

# Waits (at most 30 s) until the screen shows the text $3 at row $1, column $2.
wait_until_text() {
  local i
  for i in $(seq 300); do
    [ "$(text_at "$1" "$2" "$3")" = "$3" ] && return 0
    sleep 0.1
  done
  echo "the screen never showed '$3' at row $1, column $2:" >&2
  screen >&2
  return 1
}

# The row (from 0) of the first screen line holding the text $1.
row_of() { screen | grep -nF -- "$1" | head -n 1 | cut -d: -f1 | awk '{print $1 - 1}'; }

# After the program ended: its exit status was 0 and the terminal is as it was before it,
# its settings, the main screen and no mouse reporting, the cursor shown.
check_terminal_given_back() {
  wait_for_file "$work/stty-after" || return 1
  [ "$(cat "$work/status")" = 0 ] || { echo "orvalis2 ended with status $(cat "$work/status")" >&2; return 1; }
  cmp -s "$work/stty-before" "$work/stty-after" || {
    echo "the terminal's settings changed: $(cat "$work/stty-before") -> $(cat "$work/stty-after")" >&2
    return 1; }
  local flags
  flags=$(tmux_ display-message -p '#{alternate_on} #{mouse_any_flag} #{cursor_flag}')
  [ "$flags" = "0 0 1" ] || {
    echo "the terminal was not given back (alternate screen, mouse, cursor: $flags)" >&2
    return 1; }
}
