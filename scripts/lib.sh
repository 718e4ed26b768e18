# Shared by the scripts in this folder; sourced, not run.

# build DIR [CMAKE_ARGUMENT...] [-- TARGET...]: configures DIR (with Ninja
# where present) and builds the targets named, or everything.
build() {
  local dir=$1
  shift
  local arguments=() targets=() generator=()
  while (($#)); do
    if [[ $1 == -- ]]; then
      shift
      targets=(--target "$@")
      break
    fi
    arguments+=("$1")
    shift
  done
  if command -v ninja >/dev/null; then generator=(-G Ninja); fi
  cmake -S . -B "$dir" "${generator[@]}" "${arguments[@]}" >/dev/null
  cmake --build "$dir" -j "$(nproc)" "${targets[@]}"
}

# start_xvfb WIDTHxHEIGHTxDEPTH: starts an Xvfb on a free-looking display,
# exports DISPLAY, waits (at most 5 s) until it answers, and leaves its
# process id in xvfb_pid.
start_xvfb() {
  local display=":$((100 + RANDOM % 200))"
  Xvfb "$display" -screen 0 "$1" -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  export DISPLAY=$display
  for _ in $(seq 1 50); do
    if xdpyinfo >/dev/null 2>&1; then return 0; fi
    sleep 0.1
  done
}

# wait_until SECONDS COMMAND...: runs COMMAND every tenth of a second until it
# succeeds or SECONDS have passed; fails in the second case.
wait_until() {
  local tenths=$(($1 * 10))
  shift
  for _ in $(seq 1 "$tenths"); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  return 1
}

# serve_sitemap SERVER FILE FOLDER: serves FILE on 127.0.0.1 with the tests'
# sitemap server (a program of the Linux build) until file descriptor 3 is
# closed, and leaves its address in sitemap_address and its process id in
# sitemap_server_pid. FOLDER holds the pipe and the address file.
serve_sitemap() {
  mkfifo "$3/hold"
  "$1" "$2" <"$3/hold" >"$3/address" &
  sitemap_server_pid=$!
  exec 3>"$3/hold"
  wait_until 5 test -s "$3/address" || true
  sitemap_address=$(head -n 1 "$3/address")
}

# install_missing PACKAGE...: installs those of the Debian packages that are
# not installed yet, as root or through sudo; asks the registry only then.
install_missing() {
  local missing=() p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  ((${#missing[@]})) || return 0
  echo "setup: installing ${missing[*]}"
  local sudo=""
  if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
}
