#!/bin/sh
# What tile2udim-rename sends to a share per renamed file, against a Python loop of
# os.path.exists + os.rename over the same files, and how long -j 8 takes against that
# loop over a link of some delay. Started by hand (as root: it starts an sshd of its own on
# the loopback, mounts sshfs over it and bindfs over a folder, all under one temporary
# folder, and takes them all down again at the end):
#
#   bench/bench_shares.sh [FOLDERS [FILES [DELAY_MS [ROUNDS]]]]   (default 8 100 5 3)
#
# ROUNDS 0 counts the calls alone.
# The counts come from strace on both sides of each volume: the calls the program makes on
# the mount (-y names each descriptor's path), and the calls the volume's server makes on
# the folder it serves (sshd's SFTP server, the bindfs daemon). The delay is a forwarding
# proxy of our own (bench/delay_proxy.py) between sshfs and sshd, DELAY_MS / 2 each way.
# TILE2UDIM_RENAME names the tool (default: build/cli/tile2udim-rename); BENCH_SHARES_LOGS,
# a folder to keep the strace logs in.
set -eu

folders=${1:-8}
files=${2:-100}
delay=${3:-5}
rounds=${4:-3}
here=$(cd "$(dirname "$0")" && pwd)
tool=${TILE2UDIM_RENAME:-$here/../build/cli/tile2udim-rename}

for program in sshd ssh-keygen sshfs bindfs fusermount strace python3; do
    command -v "$program" >/dev/null || { echo "bench_shares: $program is not installed" >&2; exit 1; }
done
[ "$(id -u)" = 0 ] || { echo "bench_shares: run it as root (an sshd of its own, FUSE mounts)" >&2; exit 1; }
[ -x "$tool" ] || { echo "bench_shares: no tool at $tool (build it first)" >&2; exit 1; }

work=$(mktemp -d)
sshd_pid=
proxy_pid=
cleanup() {
    for mount in "$work/sshfs" "$work/delayed" "$work/bindfs"; do
        mountpoint -q "$mount" 2>/dev/null && { fusermount -u "$mount" 2>/dev/null || fusermount -uz "$mount"; }
    done
    [ -n "$proxy_pid" ] && kill "$proxy_pid" 2>/dev/null
    [ -n "$sshd_pid" ] && kill "$sshd_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# An sshd of its own: a throwaway host key, a throwaway user key, the loopback only.
mkdir -p "$work/keys" "$work/remote" "$work/remote-delayed" "$work/backing" "$work/sshfs" "$work/delayed" \
    "$work/bindfs" "$work/state" /run/sshd
ssh-keygen -q -t ed25519 -N '' -f "$work/host"
ssh-keygen -q -t ed25519 -N '' -f "$work/user"
cp "$work/user.pub" "$work/keys/authorized_keys"
port=$(free_port)
cat >"$work/sshd_config" <<EOF
Port $port
ListenAddress 127.0.0.1
HostKey $work/host
AuthorizedKeysFile $work/keys/authorized_keys
PermitRootLogin prohibit-password
PasswordAuthentication no
StrictModes no
UsePAM no
PidFile $work/sshd.pid
Subsystem sftp internal-sftp
EOF
"$(command -v sshd)" -f "$work/sshd_config" -E "$work/sshd.log"
for _ in 1 2 3 4 5 6 7 8 9 10; do [ -s "$work/sshd.pid" ] && break; sleep 0.2; done
sshd_pid=$(cat "$work/sshd.pid")

proxy_port=$(free_port)
: >"$work/proxy.log"
python3 -u "$here/delay_proxy.py" "$proxy_port" "$port" "$(python3 -c "print($delay / 2)")" >"$work/proxy.log" 2>&1 &
proxy_pid=$!
for _ in 1 2 3 4 5 6 7 8 9 10; do grep -q ready "$work/proxy.log" && break; sleep 0.2; done

ssh_options="IdentityFile=$work/user,StrictHostKeyChecking=no,UserKnownHostsFile=/dev/null,BatchMode=yes"
sshfs -o "$ssh_options,port=$port" "root@127.0.0.1:$work/remote" "$work/sshfs"
sshfs -o "$ssh_options,port=$proxy_port" "root@127.0.0.1:$work/remote-delayed" "$work/delayed"
bindfs "$work/backing" "$work/bindfs"

# The Python loop: each folder listed, each tile name's new name checked with exists and
# the file renamed with os.rename.
cat >"$work/loop.py" <<'EOF'
import os, re, sys
tile = re.compile(r'^(.*)_u(\d+)_v(\d+)(\.[^.]*)$')
root = sys.argv[1]
for folder in sorted(os.listdir(root)):
    folder = os.path.join(root, folder)
    for name in os.listdir(folder):
        match = tile.match(name)
        if not match:
            continue
        new = "%s.%d%s" % (match[1], 1000 + int(match[2]) + 10 * (int(match[3]) - 1), match[4])
        if not os.path.exists(os.path.join(folder, new)):
            os.rename(os.path.join(folder, name), os.path.join(folder, new))
EOF

# A tree of $folders folders of $files tile files, made through the folder the volume
# serves, under a name not used before (the volume's caches know nothing of it): its name
# goes to $tree.
trees=0
make_tree() {
    trees=$((trees + 1))
    tree=tree$trees
    python3 - "$1/$tree" "$folders" "$files" <<'EOF'
import os, sys
root, folders, files = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
for f in range(folders):
    os.makedirs(os.path.join(root, "set%d" % f))
    for i in range(files):
        open(os.path.join(root, "set%d" % f, "wood_u%d_v%d.tif" % (i % 10 + 1, i // 10 + 1)), "w").close()
EOF
}

check_renamed() {
    left=$(find "$1/$tree" -name '*_u*_v*' | wc -l)
    [ "$left" = 0 ] || { echo "bench_shares: $left files were not renamed in $1" >&2; exit 1; }
}

# The server processes of a volume: the sshd sessions under the listener, or bindfs.
server_pids() {
    case $1 in
        sshfs) pgrep -P "$sshd_pid" | while read -r session; do echo "$session"; pgrep -P "$session" || true; done ;;
        bindfs) pgrep -f "^bindfs $work/backing" ;;
    esac
}

# Counts, by call, the lines of strace log $1 that name a path in tree $2 (absolute, or
# relative as the bindfs daemon gives them); prints "call count" lines. A program's start
# and what it writes (its records name the files) are no calls on the volume.
count_calls() {
    python3 - "$1" "$2" <<'EOF'
import collections, re, sys
log, tree = sys.argv[1], sys.argv[2]
names = re.compile(r'["/<]' + re.escape(tree) + '/')
skipped = re.compile(r'^(?:\d+\s+)?(?:execve|write|writev)\(')
counts = collections.Counter()
for line in open(log, errors="replace"):
    if not names.search(line) or skipped.match(line):
        continue
    match = re.match(r'^(?:\[pid\s+\d+\] |\d+\s+)?(?:<\.\.\. )?([a-z0-9_]+)', line)
    if match and "resumed>" not in line:
        counts[match[1]] += 1
for call, count in sorted(counts.items(), key=lambda item: -item[1]):
    print(call, count)
EOF
}

# Runs a command on the tree of a volume under strace, and the volume's server under
# strace too; prints the calls on each side per renamed file.
measure() {
    volume=$1 mount=$2 served=$3 what=$4
    shift 4
    make_tree "$served"
    server_log="$work/server.log"
    rm -f "$server_log"* "$work/client.log"
    pids=$(server_pids "$volume" | sed 's/^/-p /' | tr '\n' ' ')
    # shellcheck disable=SC2086
    strace -f -y -qq -o "$server_log" $pids &
    tracer=$!
    sleep 1 # attached
    XDG_STATE_HOME="$work/state" strace -f -y -qq -o "$work/client.log" "$@" "$mount/$tree" >/dev/null
    sleep 0.5
    kill -INT "$tracer"
    wait "$tracer" 2>/dev/null || true
    check_renamed "$served"
    total=$((folders * files))
    client=$(count_calls "$work/client.log" "$tree")
    server=$(count_calls "$server_log" "$tree")
    if [ -n "${BENCH_SHARES_LOGS:-}" ]; then
        cp "$work/client.log" "$BENCH_SHARES_LOGS/$volume-$trees-client.log"
        cp "$server_log" "$BENCH_SHARES_LOGS/$volume-$trees-server.log"
    fi
    printf '%s, %s: calls per renamed file\n' "$volume" "$what"
    printf '%s\n' "$client" | awk -v n="$total" 'NF == 2 { all += $2; line = line sprintf(" %s %.2f", $1, $2 / n) }
        END { printf "  on the mount: %.2f (%s )\n", all / n, line }'
    printf '%s\n' "$server" | awk -v n="$total" 'NF == 2 { all += $2; line = line sprintf(" %s %.2f", $1, $2 / n) }
        END { printf "  by its server on the served folder: %.2f (%s )\n", all / n, line }'
}

echo "tree: $folders folders x $files files"
for volume in sshfs bindfs; do
    case $volume in
        sshfs) mount=$work/sshfs served=$work/remote ;;
        bindfs) mount=$work/bindfs served=$work/backing ;;
    esac
    measure "$volume" "$mount" "$served" "Python exists + rename" python3 "$work/loop.py"
    measure "$volume" "$mount" "$served" "tile2udim-rename -r -j 1" "$tool" -r -j 1
    measure "$volume" "$mount" "$served" "tile2udim-rename -r -j 8" "$tool" -r -j 8
done

[ "$rounds" -gt 0 ] || exit 0

# Time on the delayed share: interleaved rounds, medians.
seconds() {
    python3 - "$@" <<'EOF'
import os, subprocess, sys, time
start = time.monotonic()
subprocess.run(sys.argv[1:], check=True, stdout=subprocess.DEVNULL, env=dict(os.environ))
print("%.3f" % (time.monotonic() - start))
EOF
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
: >"$work/loop.times"
: >"$work/j1.times"
: >"$work/j8.times"
round=0
while [ "$round" -lt "$rounds" ]; do
    make_tree "$work/remote-delayed"
    seconds python3 "$work/loop.py" "$work/delayed/$tree" >>"$work/loop.times"
    check_renamed "$work/remote-delayed"
    make_tree "$work/remote-delayed"
    XDG_STATE_HOME="$work/state" seconds "$tool" -r -j 8 "$work/delayed/$tree" >>"$work/j8.times"
    check_renamed "$work/remote-delayed"
    make_tree "$work/remote-delayed"
    XDG_STATE_HOME="$work/state" seconds "$tool" -r -j 1 "$work/delayed/$tree" >>"$work/j1.times"
    check_renamed "$work/remote-delayed"
    round=$((round + 1))
done
loop=$(median <"$work/loop.times")
j8=$(median <"$work/j8.times")
j1=$(median <"$work/j1.times")
echo "sshfs with ${delay} ms of delay, median of $rounds rounds:"
echo "  Python exists + rename: $loop s"
awk -v t="$j1" -v l="$loop" 'BEGIN { printf "  tile2udim-rename -r -j 1: %.3f s (%.2f x faster than the loop)\n", t, l / t }'
awk -v t="$j8" -v l="$loop" 'BEGIN { printf "  tile2udim-rename -r -j 8: %.3f s (%.2f x faster than the loop, target >= 3)\n", t, l / t }'
