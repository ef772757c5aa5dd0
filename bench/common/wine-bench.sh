# Shared by the benchmark scripts that charge a Windows program under Wine for
# the CPU it costs: a display and Wine prefix of their own, the CPU counters
# of /proc, and the median table. Sourced; the caller sets `work` (a scratch
# folder) and `pids` (an array) before calling bench_start_wine.

# The servers measured listen on ports of the system's choosing, so no other
# run collides with them; as root a benchmark also takes a loopback network of
# its own, so that nothing else on the machine sends to them meanwhile.
#     bench_own_network "$0" "$@"
bench_own_network() {
  if [ -z "${TAMO_BENCH_OWN_NETWORK:-}" ] && [ "$(id -u)" = 0 ] && command -v unshare >/dev/null &&
    command -v ip >/dev/null; then
    exec env TAMO_BENCH_OWN_NETWORK=1 unshare -n bash -c 'ip link set lo up && exec bash "$0" "$@"' "$@"
  fi
}

# Removes the scratch folder and ends what the benchmark started: the
# prefix's programs first, while their wineserver still runs (a screen server
# left without it would live on).
bench_cleanup() {
  [ -d "$work/prefix" ] && WINEPREFIX=$work/prefix wineserver -k 2>/dev/null
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}

# Starts a 1280x800 Xvfb and makes a Wine prefix on it with unmanaged windows;
# sets xvfb_pid and display and exports DISPLAY, WINEPREFIX and the quiet
# Wine settings.
bench_start_wine() {
  local fifo=$work/displayfd
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  xvfb_pid=$!
  pids+=($xvfb_pid)
  read -r -t 20 display <"$fifo" || { echo "run-bench: Xvfb did not start" >&2; return 1; }
  export DISPLAY=:$display WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  echo "run-bench: making a Wine prefix on $DISPLAY" >&2
  /usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1
  /usr/lib/wine/wine64 reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
}

# Keeps one wineserver for the whole run, so that its CPU can be read between
# programs; sets wineserver_pid. On a busy machine the prefix's last program
# can start a server again after `wineserver -w` has seen the old one end;
# ours then finds the prefix taken and exits, so it is started until it stays.
bench_hold_wineserver() {
  local try
  for try in 1 2 3 4 5; do
    wineserver -w
    wineserver -p -f >/dev/null 2>&1 &
    wineserver_pid=$!
    sleep 1
    if kill -0 "$wineserver_pid" 2>/dev/null; then
      pids+=($wineserver_pid)
      return 0
    fi
  done
  echo "run-bench: the prefix's wineserver could not be held" >&2
  return 1
}

ticks=$(getconf CLK_TCK)
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
seconds_of() { awk -v t="$1" -v hz="$ticks" 'BEGIN {printf "%.3f", t / hz}'; }

# The Linux process of a Windows program running in our prefix: the one whose
# program (not merely an argument, as the module's path is to the benchmark
# program) has that name.
wine_pid() {
  local pid program
  for pid in $(pgrep -f "$1"); do
    program=$(tr '\0' '\n' <"/proc/$pid/cmdline" 2>/dev/null | head -1)
    case "${program//\\//}" in */"$1" | "$1") ;; *) continue ;; esac
    tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX" && { echo "$pid"; return 0; }
  done
  return 1
}

# wait_file FILE [PID]: until FILE exists (two minutes at most), while PID runs.
wait_file() {
  local i
  for i in $(seq 1200); do
    [ -e "$1" ] && return 0
    if [ -n "${2:-}" ] && ! kill -0 "$2" 2>/dev/null; then
      echo "run-bench: the benchmark program ended early" >&2
      return 1
    fi
    sleep 0.1
  done
  echo "run-bench: timed out waiting for $(basename "$1")" >&2
  return 1
}

# The awk functions of the figures table, for `awk -v rounds=N -v width=W
# "$bench_median_awk"'...'`: the rounds' values go into val[name, round];
# show() prints the median and the lowest and highest.
bench_median_awk='
function median(name,   n, i, j, t, v) {
  n = 0
  for (i = 1; i <= rounds; ++i) v[++n] = val[name, i]
  for (i = 2; i <= n; ++i) for (j = i; j > 1 && v[j - 1] > v[j]; --j) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
  lo[name] = v[1]; hi[name] = v[n]
  return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
}
function show(label, name, format) {
  m = median(name)
  printf "%-" width "s " format "  (" format " - " format ")\n", label, m, lo[name], hi[name]
}
'
