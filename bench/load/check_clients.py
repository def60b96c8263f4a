#!/usr/bin/env python3
"""Checks the clients of a load run and prints its figures.

    check_clients.py SERVER_SET PACKAGED_SET CLIENTS_DIR ACCESS_LOG [--popups]
    check_clients.py SERVER_SET PACKAGED_SET CLIENTS_DIR --offline

CLIENTS_DIR holds one storage folder per client and, per start of the clients (launch 1, 2, ...),
times.LAUNCH ("client exit-code milliseconds"), wall.LAUNCH and CLIENT.LAUNCH.out.

Every client's last start must have exited 0 and left the server's version with every listed file
matching its digest: not failed, not torn (a mix of sets), not stale (still wholly on the packaged
set). A client may take more than one start only when each earlier one started offline the way the
update flow's failure rules define (its control-file or list request failed, so the game started on
the current files). Only the control file may carry a query string.

--offline prints the clients now stale whose last start ended well: the ones to start again."""
import glob
import hashlib
import os
import re
import sys

args = [a for a in sys.argv[1:] if not a.startswith("--")]
server_set, packaged_set, clients_dir = args[:3]
expect_popups = "--popups" in sys.argv
list_offline = "--offline" in sys.argv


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


def output(client, launch):
    return open(os.path.join(clients_dir, f"{client}.{launch}.out"), encoding="utf-8", errors="replace").read()


listed, version = read_set(server_set)
packaged, packaged_version = read_set(packaged_set)

# starts[client] = [(launch, exit code, seconds), ...] in launch order
starts, walls = {}, {}
for path in sorted(glob.glob(os.path.join(clients_dir, "times.*")), key=lambda p: int(p.rsplit(".", 1)[1])):
    launch = int(path.rsplit(".", 1)[1])
    walls[launch] = float(open(os.path.join(clients_dir, f"wall.{launch}")).read())
    for line in open(path):
        client, code, millis = line.split()
        starts.setdefault(client, []).append((launch, code, int(millis) / 1000.0))


def state(client):
    root = os.path.join(clients_dir, client, "quon")
    path = os.path.join(root, "version.txt")
    stored = open(path, encoding="utf-8").read().strip() if os.path.exists(path) else ""
    if stored == packaged_version and not off(root, packaged):
        return "stale", stored, 0
    bad = off(root, listed)
    return ("updated" if stored == version and not bad else "torn"), stored, len(bad)


if list_offline:
    print(" ".join(c for c, s in sorted(starts.items()) if s[-1][1] == "0" and state(c)[0] == "stale"))
    sys.exit(0)

# The failure rules' two ways of starting offline, as the flow logs them.
offline_start = re.compile(r"request update_control\.txt : |/files\.txt : ")
failed, torn, stale, unexplained, popups = [], [], [], [], 0
for client, runs in sorted(starts.items()):
    launch, code, _ = runs[-1]
    popups += any("popup:" in output(client, l) for l, _, _ in runs)
    for l, c, _ in runs[:-1]:
        if c != "0" or not offline_start.search(output(client, l)):
            unexplained.append(f"{client} (start {l} exit {c} without a failed control-file or list request)")
    if code != "0":
        failed.append(f"{client} (exit {code})")
        continue
    kind, stored, bad = state(client)
    if kind == "stale":
        stale.append(f"{client} (still on the packaged set {stored} after {len(runs)} starts)")
    elif kind == "torn":
        torn.append(f"{client} (version {stored!r}, {bad} files off)")

# Resource files lie in the resource folders (res/VERSION/); the control and review files beside
# them are asked for with a cache-busting query.
requests, queried_resources, unqueried_controls = 0, [], 0
for line in open(args[3]):
    uri, status = line.split()[:2]
    requests += 1
    is_resource = "/res/" in uri.split("?")[0]
    is_control = uri.split("?")[0].endswith("/update_control.txt")
    if is_control and "?" not in uri:
        unqueried_controls += 1
    if is_resource and "?" in uri:
        queried_resources.append(uri)

# Percentiles over the first start of every client: the update as a crowd of players sees it.
times = sorted(runs[0][2] for runs in starts.values())
def pct(p):
    return times[min(len(times) - 1, int(round(p / 100.0 * (len(times) - 1))))]
restarted = {c: len(r) for c, r in starts.items() if len(r) > 1}
print(f"clients {len(starts)}, failed {len(failed)}, torn {len(torn)}, stale {len(stale)}" +
      (f", saw the popup {popups}" if expect_popups else ""))
print(f"wall {walls[1]:.1f} s, update time p50 {pct(50):.2f} s, p99 {pct(99):.2f} s, max {times[-1]:.2f} s")
if restarted:
    print(f"started offline (control file or list not fetched) and started again: {len(restarted)} clients, "
          f"{sum(restarted.values()) - len(restarted)} more starts; the later starts' wall " +
          ", ".join(f"{walls[l]:.1f} s" for l in sorted(walls) if l > 1))
print(f"nginx served {requests} requests; resource requests with a query string: {len(queried_resources)}; "
      f"control file requests without one: {unqueried_controls}")
for problem in failed[:5] + torn[:5] + stale[:5] + unexplained[:5] + queried_resources[:5]:
    print("  " + problem)
ok = (not failed and not torn and not stale and not unexplained and not queried_resources and
      unqueried_controls == 0 and (not expect_popups or popups == len(starts)))
sys.exit(0 if ok else 1)
