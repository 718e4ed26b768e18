#!/bin/sh
# Starts and stops the TLS peer for the Windows tests under CTest.
#   tls_peer_fixture.sh start PEER-PROGRAM DIR   (ports in DIR/ports)
#   tls_peer_fixture.sh stop DIR
set -u
case "$1" in
  start)
    peer=$2 dir=$3
    if [ ! -x "$peer" ]; then
      echo "no TLS peer program at $peer (build web_tls_peer in the Linux build first)" >&2
      exit 1
    fi
    mkdir -p "$dir"
    if [ -f "$dir/pid" ]; then kill "$(cat "$dir/pid")" 2>/dev/null; fi
    rm -f "$dir/ports" "$dir/pid"
    # Its own session and no inherited output, so that CTest does not wait for it.
    setsid "$peer" "$dir/ports" </dev/null >"$dir/log" 2>&1 &
    echo $! >"$dir/pid"
    i=0
    while [ ! -s "$dir/ports" ] && [ $i -lt 100 ]; do
      sleep 0.1
      i=$((i + 1))
    done
    if [ ! -s "$dir/ports" ]; then
      echo "the TLS peer did not start:" >&2
      cat "$dir/log" >&2
      exit 1
    fi
    cat "$dir/ports"
    ;;
  stop)
    dir=$2
    if [ -f "$dir/pid" ]; then
      kill "$(cat "$dir/pid")" 2>/dev/null
      rm -f "$dir/pid" "$dir/ports"
    fi
    ;;
  *)
    echo "usage: $0 start PEER-PROGRAM DIR | stop DIR" >&2
    exit 2
    ;;
esac
