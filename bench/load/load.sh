#!/usr/bin/env bash
# Many clients against one static origin (make load). nginx on loopback serves a server tree of
# the demo's newer version with LOAD_FILES extra files of 16 KiB; LOAD_CLIENTS release `quon run`
# clients, each with its own storage folder and unpaced, update from it at once. Then the same
# through a proxy that fails LOAD_FAIL_RATE of the requests (status 500 or a dropped connection),
# the clients pressing the popup's retry button from their input timeline; a client that started
# offline (its control-file or list request failed, so the game started on the current files)
# starts again, as its player would, until it has updated. The failing proxy is
# nginx too: a server in front that answers a random share of requests with 500 or closes the
# connection unanswered (444), and passes the rest to the origin.
# Prints the wall time, the clients' update times (50th and 99th percentile), the requests nginx
# served, and fails unless every client ends on the server's version with every file intact and
# only the control file carries a query string.
set -euo pipefail
cd "$(dirname "$0")/../.."

clients=${LOAD_CLIENTS:-200}
files=${LOAD_FILES:-500}
fail_rate=${LOAD_FAIL_RATE:-0.05}
quon=build/release/app/quon
work=build/load
here=bench/load

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
nginx_port=$(free_port); faulty_origin_port=$(free_port); proxy_port=$(free_port)
half_percent=$(python3 -c "print(f'{float(\"$fail_rate\") * 50:g}%')")

rm -rf "$work"
mkdir -p "$work/nginx/logs" "$work/nginx/tmp"

# The app's packaged content (1.0.0.1) and the server's source: the demo with its newer files laid
# over it and the extra files (Lua comments, copied into the set as they are).
"$quon" pack examples/demo "$work/packaged" --version 1.0.0.1 >/dev/null
cp -r examples/demo "$work/server-source"
rm -rf "$work/server-source/server"
cp -r examples/demo/server/. "$work/server-source/"
rm -f "$work/server-source/README.md"
mkdir -p "$work/server-source/lua/load"
python3 - "$work/server-source/lua/load" "$files" <<'PY'
import random, string, sys
folder, count = sys.argv[1], int(sys.argv[2])
rng = random.Random(7)
for i in range(count):
    body = "".join(rng.choices(string.ascii_letters + string.digits, k=16384 - 4))
    open(f"{folder}/file_{i:03d}.lua", "w").write("-- " + body + "\n")
PY
# One tree addressed to nginx directly, one to the proxy in front of it.
"$quon" pack "$work/server-source" "$work/server" --version 1.0.0.2 \
    --server-tree "$work/tree" --base-url "http://127.0.0.1:$nginx_port/" >/dev/null
"$quon" pack "$work/server-source" "$work/server-faulty" --version 1.0.0.2 \
    --server-tree "$work/tree-faulty" --base-url "http://127.0.0.1:$proxy_port/" >/dev/null

prefix=$(realpath "$work/nginx")
cat > "$prefix/nginx.conf" <<CONF
daemon off;
worker_processes 4;
error_log $prefix/logs/error.log;
pid $prefix/nginx.pid;
events { worker_connections 4096; }
http {
  log_format uri_status '\$request_uri \$status \$body_bytes_sent';
  client_body_temp_path $prefix/tmp;
  proxy_temp_path $prefix/tmp;
  fastcgi_temp_path $prefix/tmp;
  uwsgi_temp_path $prefix/tmp;
  scgi_temp_path $prefix/tmp;
  server {
    listen 127.0.0.1:$nginx_port;
    root $(realpath "$work/tree");
    access_log $prefix/logs/direct.log uri_status;
  }
  server {
    listen 127.0.0.1:$faulty_origin_port;
    root $(realpath "$work/tree-faulty");
    access_log $prefix/logs/faulty.log uri_status;
  }
  split_clients "\${request_id}" \$fault {
    $half_percent status500;
    $half_percent drop;
    * "";
  }
  upstream faulty_origin {
    server 127.0.0.1:$faulty_origin_port;
    keepalive 64;
  }
  server {
    listen 127.0.0.1:$proxy_port;
    access_log $prefix/logs/proxy.log uri_status;
    location / {
      if (\$fault = status500) { return 500; }
      if (\$fault = drop) { return 444; }
      proxy_pass http://faulty_origin;
      proxy_http_version 1.1;
      proxy_set_header Connection "";
    }
  }
}
CONF
/usr/sbin/nginx -p "$prefix" -c "$prefix/nginx.conf" &
nginx_pid=$!
trap 'kill $nginx_pid 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  curl -sf -o /dev/null "http://127.0.0.1:$nginx_port/quon/quon_yomira_gn2/update_control.txt" &&
    curl -sf -o /dev/null "http://127.0.0.1:$faulty_origin_port/quon/quon_yomira_gn2/update_control.txt" &&
    curl -s -o /dev/null "http://127.0.0.1:$proxy_port/" && break
  sleep 0.1
done
: > "$prefix/logs/direct.log"
: > "$prefix/logs/faulty.log"
: > "$prefix/logs/proxy.log"

# The retry button pressed every 10 frames while the update runs (a press with no popup presses nothing).
seq 2 10 60000 | sed 's/$/ click PopButton/' > "$work/retry.txt"

# run_clients NAME BASE_URL LAUNCH CLIENTS [quon run options...]: the listed clients at once, each
# in its storage folder NAME/CLIENT, its output in NAME/CLIENT.LAUNCH.out; one line per client in
# NAME/times.LAUNCH: "client exit-code milliseconds"; the wall time in NAME/wall.LAUNCH.
run_clients() {
  local name=$1 base=$2 launch=$3 list=$4
  shift 4
  mkdir -p "$work/$name"
  local start end
  start=$(date +%s%N)
  for i in $list; do
    (
      s=$(date +%s%N)
      code=0
      "$quon" run --content "$work/packaged" --storage "$work/$name/$i" --server "$base" --frames 1 --timeout 900 "$@" \
          > "$work/$name/$i.$launch.out" 2>&1 || code=$?
      echo "$i $code $(( ($(date +%s%N) - s) / 1000000 ))" >> "$work/$name/times.$launch"
    ) &
  done
  wait $(jobs -p | grep -v -e "^$nginx_pid\$")
  end=$(date +%s%N)
  echo "$(( (end - start) / 1000000 ))" | awk '{printf "%.3f", $1 / 1000}' > "$work/$name/wall.$launch"
}

status=0
echo "== load: $clients clients, $files extra files of 16 KiB, nginx on 127.0.0.1:$nginx_port"
all_clients=$(seq -w 1 "$clients")
run_clients direct "http://127.0.0.1:$nginx_port" 1 "$all_clients"
python3 "$here/check_clients.py" "$work/server" "$work/packaged" "$work/direct" "$prefix/logs/direct.log" || status=1
# The checked storage folders go (200 of them hold over a gigabyte); their output stays.
find "$work/direct" -mindepth 1 -maxdepth 1 -type d -exec rm -rf {} +

echo "== load: the same through a proxy failing $fail_rate of the requests, retry pressed from the input timeline"
run_clients faulty "http://127.0.0.1:$proxy_port" 1 "$all_clients" --input "$work/retry.txt"
# A client whose control-file or list request failed starts the game on its current files, as the
# update flow's failure rules say, and checks again at its next start: those start again (as a
# player would), until every client has updated or five starts are used up.
for launch in 2 3 4 5; do
  offline=$(python3 "$here/check_clients.py" "$work/server-faulty" "$work/packaged" "$work/faulty" --offline)
  [ -n "$offline" ] || break
  echo "start $launch of $(echo $offline | wc -w) clients that started offline"
  run_clients faulty "http://127.0.0.1:$proxy_port" "$launch" "$offline" --input "$work/retry.txt"
done
python3 "$here/check_clients.py" "$work/server-faulty" "$work/packaged" "$work/faulty" "$prefix/logs/faulty.log" --popups || status=1
echo "proxy: $(wc -l < "$prefix/logs/proxy.log") requests, $(awk '$2 == 500' "$prefix/logs/proxy.log" | wc -l) answered 500, $(awk '$2 == 444' "$prefix/logs/proxy.log" | wc -l) dropped"
exit $status
