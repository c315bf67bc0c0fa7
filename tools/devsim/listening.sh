# Sourced by the scripts that start device simulators and then a program that logs in to them
# (scripts/run, the end-to-end scenes).
# devsim_listening SECONDS LOG... waits until every simulator whose output goes to a LOG has printed
# "listening" (all its ports take connections): encoding its video loops at start takes long on a
# busy machine, and a program started before would find its devices refusing. At most SECONDS;
# then it names the simulators still silent, with their output, and returns 1. A LOG may be a
# pattern, quoted so that it is matched here on every look: a simulator started in the background
# opens its log only once its process runs, which may be after the caller went on.
exec {devsim_nap_fd}<> <(:)
devsim_listening() {
  local seconds=$1 end=$((SECONDS + $1)) f p silent logs
  shift
  while :; do
    silent=()
    for p in "$@"; do
      mapfile -t logs < <(compgen -G "$p" || echo "$p")
      for f in "${logs[@]}"; do grep -qx listening "$f" 2>/dev/null || silent+=("$f"); done
    done
    [ ${#silent[@]} -eq 0 ] && return 0
    [ "$SECONDS" -ge "$end" ] && break
    read -rt 0.1 -u "$devsim_nap_fd" || :
  done
  echo "device simulators not listening within $seconds s:" >&2
  for f in "${silent[@]}"; do echo "  $f: $({ tr '\n' ' ' <"$f"; } 2>/dev/null)" >&2; done
  return 1
}
