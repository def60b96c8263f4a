#!/usr/bin/env python3
"""Checks the clients of a load run and prints its figures.

    check_clients.py SERVER_SET PACKAGED_SET CLIENTS_DIR TIMES_FILE ACCESS_LOG WALL_SECONDS [--popups]

Every client must have exited 0 and hold the server's version with every listed file matching
its digest: not failed, not torn (a mix of sets), not stale (still wholly on the packaged set).
Only the control file may carry a query string."""
import hashlib
import os
import statistics
import sys

server_set, packaged_set, clients_dir, times_file, access_log, wall = sys.argv[1:7]
expect_popups = "--popups" in sys.argv
def read_set(folder):
    listed = {}
    for line in open(os.path.join(folder, "files.txt"), encoding="utf-8"):
        parts = line.rstrip("\r\n").split("|")
        if len(parts) == 3:
            listed[parts[0]] = parts[1]
    return listed, open(os.path.join(folder, "version.txt"), encoding="utf-8").read().strip()


def off(root, listed):
    return [name for name, md5 in listed.items() if name != "version.txt" and
            (not os.path.exists(os.path.join(root, name)) or
             hashlib.md5(open(os.path.join(root, name), "rb").read()).hexdigest() != md5)]


listed, version = read_set(server_set)
packaged, packaged_version = read_set(packaged_set)
times, failed, torn, stale, popups = [], [], [], [], 0
for line in open(times_file):
    client, code, millis = line.split()
    times.append(int(millis) / 1000.0)
    root = os.path.join(clients_dir, client, "quon")
    if code != "0":
        failed.append(f"{client} (exit {code})")
        continue
    out = open(os.path.join(clients_dir, client + ".out"), encoding="utf-8", errors="replace").read()
    popups += "popup:" in out
    stored = open(os.path.join(root, "version.txt"), encoding="utf-8").read().strip() if os.path.exists(os.path.join(root, "version.txt")) else ""
    bad = off(root, listed)
    if stored == packaged_version and not off(root, packaged):
        stale.append(f"{client} (still on the packaged set {stored})")
    elif stored != version or bad:
        torn.append(f"{client} (version {stored!r}, {len(bad)} files off)")

# Resource files lie in the resource folders (res/VERSION/); the control and review files beside
# them are asked for with a cache-busting query.
requests, queried_resources, unqueried_controls = 0, [], 0
for line in open(access_log):
    uri, status = line.split()[:2]
    requests += 1
    is_resource = "/res/" in uri.split("?")[0]
    is_control = uri.split("?")[0].endswith("/update_control.txt")
    if is_control and "?" not in uri:
        unqueried_controls += 1
    if is_resource and "?" in uri:
        queried_resources.append(uri)

times.sort()
def pct(p):
    return times[min(len(times) - 1, int(round(p / 100.0 * (len(times) - 1))))]
print(f"clients {len(times)}, failed {len(failed)}, torn {len(torn)}, stale {len(stale)}" +
      (f", saw the popup {popups}" if expect_popups else ""))
print(f"wall {float(wall):.1f} s, update time p50 {pct(50):.2f} s, p99 {pct(99):.2f} s, max {times[-1]:.2f} s")
print(f"nginx served {requests} requests; resource requests with a query string: {len(queried_resources)}; "
      f"control file requests without one: {unqueried_controls}")
for problem in failed[:5] + torn[:5] + stale[:5] + queried_resources[:5]:
    print("  " + problem)
ok = not failed and not torn and not stale and not queried_resources and unqueried_controls == 0 and (not expect_popups or popups == len(times))
sys.exit(0 if ok else 1)
