# Sourced (in the checkout) by scripts/run and scripts/tester: a second simulated tester must not start
# while one runs on the same command pipe, log or port, or both would read one pipe and the new one would
# wipe the log the first appends to. A tester started by hand leaves no pid file, so the open files of
# the running testers are looked at instead (/proc/PID/fd; no tool beyond bash and coreutils).
tester_pipe=build/korvalin-tester.in
tester_log=build/korvalin-tester.log
tester_port=build/Conf/COM1

# The process numbers of running testers that hold the pipe, the log or the port's terminal open.
running_testers() {
  local wanted=() dir comm fd target w
  wanted+=("$(realpath -m "$tester_pipe")" "$(realpath -m "$tester_log")")
  if [ -L "$tester_port" ]; then wanted+=("$(readlink "$tester_port")"); fi
  for dir in /proc/[0-9]*; do
    comm=""
    read -r comm 2>/dev/null <"$dir/comm" || continue
    [ "$comm" = korvalin-tester ] || continue
    for fd in "$dir"/fd/*; do
      target=$(readlink "$fd" 2>/dev/null) || continue
      for w in "${wanted[@]}"; do
        if [ "$target" = "$w" ]; then
          echo "${dir#/proc/}"
          continue 3
        fi
      done
    done
  done
}

# Ends the calling script ($1 names it) with a word when such a tester runs.
refuse_second_tester() {
  local pids
  pids=$(running_testers | tr '\n' ' ')
  pids=${pids% }
  if [ -n "$pids" ]; then
    cat >&2 <<EOT
$1: a simulated tester already runs here (process $pids, on $tester_pipe,
$tester_log or $tester_port); a second one would share its commands and wipe its log.
Use that one (Korvalin alone: scripts/korvalin), or end it first (kill $pids) and start again.
EOT
    exit 1
  fi
}
