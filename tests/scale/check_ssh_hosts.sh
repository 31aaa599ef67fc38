#!/usr/bin/env bash
# The scale-out recipe across hosts: GNU parallel sends blocks of a large NDJSON file over ssh to
# velk installed on each host. The hosts are real sshd processes started here on loopback addresses
# (127.0.0.2, 127.0.0.3), each with its own host key and its own velk install prefix, which the
# host's sshd hands to the session as VELK_PREFIX. Checks that the output is byte-identical to one
# local run, that jobs ran on every host, and that a bad line fails the whole job with a non-zero
# status and the remote velk's envelope on standard error.
# Usage: tests/scale/check_ssh_hosts.sh BUILD_DIR [WORK_DIR] [SIZE_MB]
#   BUILD_DIR  a configured and built tree, installed once per host with cmake --install --prefix
set -euo pipefail
build=$(realpath "$1")
work=${2:-$(mktemp -d)}
size_mb=${3:-300}
mkdir -p "$work"
work=$(realpath "$work")
here=$(dirname "$(realpath "$0")")
hosts=(host1 host2)
addresses=(127.0.0.2 127.0.0.3)
jobs_per_host=2
user=$(id -un)

for program in /usr/sbin/sshd ssh ssh-keygen parallel python3; do
  command -v "$program" >/dev/null || { echo "missing $program (openssh-server, openssh-client, parallel)"; exit 1; }
done

# sshd's StrictModes refuses key files below a directory that others may write to (such as /tmp),
# so the keys, authorized_keys and known_hosts live in a private folder in the user's home.
home=${HOME:-$(getent passwd "$user" | cut -d: -f6)}
ssh_dir=$(mktemp -d "$home/.velk-ssh-test.XXXXXX")
chmod 700 "$ssh_dir"
sshd_pids=()
made_privsep_dir=false
cleanup() {
  local pid
  for pid in "${sshd_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${sshd_pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$ssh_dir"
  if $made_privsep_dir; then rmdir /run/sshd 2>/dev/null || true; fi
}
trap cleanup EXIT

# sshd started as root separates privileges into an empty folder that the ssh service normally makes.
if [ "$(id -u)" -eq 0 ] && [ ! -d /run/sshd ]; then
  mkdir -m 0755 /run/sshd
  made_privsep_dir=true
fi

ssh-keygen -q -t ed25519 -N '' -C velk-scale-client -f "$ssh_dir/client"
# The client key may only run commands: no terminal, no forwarding of any kind.
echo "restrict $(cat "$ssh_dir/client.pub")" > "$ssh_dir/authorized_keys"
chmod 600 "$ssh_dir/authorized_keys"
: > "$ssh_dir/known_hosts"
: > "$ssh_dir/ssh_config"

free_port() {
  python3 -c 'import socket, sys; s = socket.socket(); s.bind((sys.argv[1], 0)); print(s.getsockname()[1])' "$1"
}

for i in "${!hosts[@]}"; do
  host=${hosts[$i]}
  address=${addresses[$i]}
  prefix=$work/$host/prefix
  cmake --install "$build" --prefix "$prefix" >/dev/null
  port=$(free_port "$address")
  ssh-keygen -q -t ed25519 -N '' -C "velk-scale-$host" -f "$ssh_dir/$host.key"
  echo "[$address]:$port $(cut -d' ' -f1,2 "$ssh_dir/$host.key.pub")" >> "$ssh_dir/known_hosts"
  cat > "$ssh_dir/$host.sshd_config" <<EOF
ListenAddress $address:$port
HostKey $ssh_dir/$host.key
PidFile none
AuthorizedKeysFile $ssh_dir/authorized_keys
AllowUsers $user
AuthenticationMethods publickey
PubkeyAuthentication yes
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitEmptyPasswords no
PermitRootLogin prohibit-password
UsePAM no
StrictModes yes
PermitUserEnvironment no
AllowTcpForwarding no
AllowAgentForwarding no
AllowStreamLocalForwarding no
X11Forwarding no
PermitTunnel no
MaxStartups 64
SetEnv VELK_PREFIX=$prefix
LogLevel ERROR
EOF
  /usr/sbin/sshd -t -f "$ssh_dir/$host.sshd_config"
  /usr/sbin/sshd -D -e -f "$ssh_dir/$host.sshd_config" 2>> "$work/$host.sshd.log" &
  sshd_pids+=($!)
  cat >> "$ssh_dir/ssh_config" <<EOF
Host $host
  HostName $address
  Port $port
  User $user
  IdentityFile $ssh_dir/client
  IdentitiesOnly yes
  UserKnownHostsFile $ssh_dir/known_hosts
  GlobalKnownHostsFile /dev/null
  StrictHostKeyChecking yes
  CheckHostIP no
  BatchMode yes
  PasswordAuthentication no
  KbdInteractiveAuthentication no
  ConnectTimeout 10
  LogLevel ERROR
EOF
done
ssh_command=(ssh -F "$ssh_dir/ssh_config")

# Wait (at most 10 s) until every sshd answers, and check each host's velk through its own prefix.
for host in "${hosts[@]}"; do
  for _ in $(seq 100); do
    "${ssh_command[@]}" "$host" true 2>/dev/null && break
    sleep 0.1
  done
  # shellcheck disable=SC2016 # VELK_PREFIX is the remote host's
  got=$(timeout 20 "${ssh_command[@]}" "$host" '"$VELK_PREFIX"/bin/velk --version')
  [ "$got" = "$("$build/velk" --version)" ] || { echo "$host: velk --version printed '$got'"; cat "$work/$host.sshd.log"; exit 1; }
done
# Host keys are checked against the generated known_hosts, not trusted on first use, and only the
# generated client key logs in.
ssh-keygen -q -t ed25519 -N '' -C velk-scale-impostor -f "$ssh_dir/impostor"
impostor_key=$(cut -d' ' -f1,2 "$ssh_dir/impostor.pub")
sed "s|^\([^ ]*\) .*\$|\1 $impostor_key|" "$ssh_dir/known_hosts" > "$ssh_dir/wrong_known_hosts"
ssh-keygen -q -t ed25519 -N '' -C velk-scale-stranger -f "$ssh_dir/stranger"
sed "s|$ssh_dir/known_hosts|$ssh_dir/wrong_known_hosts|" "$ssh_dir/ssh_config" > "$ssh_dir/wrong_host_config"
sed "s|$ssh_dir/client|$ssh_dir/stranger|" "$ssh_dir/ssh_config" > "$ssh_dir/stranger_config"
refusals=(
  "Host key verification failed|wrong_host_config"
  "Permission denied (publickey)|stranger_config"
)
for refusal in "${refusals[@]}"; do
  expected=${refusal%%|*}
  config=$ssh_dir/${refusal#*|}
  status=0
  timeout 20 ssh -F "$config" "${hosts[0]}" true 2> "$work/refused.err" || status=$?
  if [ "$status" -eq 0 ] || ! grep -qF "$expected" "$work/refused.err"; then
    echo "ssh with $config: status $status, expected the refusal '$expected':"; cat "$work/refused.err"; exit 1
  fi
done

good=$work/big.ndjson
bad=$work/bad.ndjson
python3 "$here/make_ndjson.py" "$good" "$bad" "$size_mb"
echo "ssh hosts: $(wc -l < "$good") lines, $(($(stat -c %s "$good") / 1048576)) MB of NDJSON"

logins=()
for host in "${hosts[@]}"; do logins+=(-S "$jobs_per_host/$host"); done
run_parallel() {
  # Bounded: a host that stops answering ends the run instead of hanging CI.
  # shellcheck disable=SC2016 # VELK_PREFIX is the remote host's
  timeout 300 parallel --will-cite --ssh "${ssh_command[*]}" "${logins[@]}" --pipepart -a "$1" --block 32M -k \
    --joblog "$2" "${@:3}" '"$VELK_PREFIX"/bin/velk .msg,.tags --from ndjson'
}

"$build/velk" .msg,.tags --from ndjson "$good" > "$work/single.out"
start=$SECONDS
run_parallel "$good" "$work/good.joblog" > "$work/ssh.out"
if ! cmp -s "$work/single.out" "$work/ssh.out"; then
  echo "output over ssh differs from a single run"; cmp "$work/single.out" "$work/ssh.out" || true; exit 1
fi
# Every host ran some of the blocks, each job succeeding (the joblog's columns: Host is 2nd, Exitval 7th).
for host in "${hosts[@]}"; do
  awk -F'\t' -v h="$host" 'NR > 1 && $2 == h && $7 == 0 { found = 1 } END { exit !found }' "$work/good.joblog" \
    || { echo "no block ran on $host"; cat "$work/good.joblog"; exit 1; }
done
echo "ssh hosts: $(($(wc -l < "$work/good.joblog") - 1)) blocks on ${hosts[*]} in $((SECONDS - start)) s," \
  "output byte-identical to a single run"

# A bad line: with --halt the run ends with the failing velk's own status (2, parse) and its envelope.
status=0
run_parallel "$bad" "$work/bad.joblog" --halt soon,fail=1 > /dev/null 2> "$work/bad.err" || status=$?
if [ "$status" -ne 2 ]; then
  echo "a bad line ended the run over ssh with status $status, not velk's 2"; cat "$work/bad.err"; exit 1
fi
grep -q '^{"error":{"exit_code":2,.*"kind":"parse"' "$work/bad.err" \
  || { echo "the remote velk's parse envelope did not reach standard error:"; cat "$work/bad.err"; exit 1; }
failed_on=$(awk -F'\t' 'NR > 1 && $7 == 2 { print $2 }' "$work/bad.joblog")
case " ${hosts[*]} " in
  *" $failed_on "*) ;;
  *) echo "the failing block is not recorded on a remote host:"; cat "$work/bad.joblog"; exit 1 ;;
esac
# Without --halt the other blocks still run, and the status (the number of failed jobs) is non-zero.
status=0
run_parallel "$bad" "$work/bad-all.joblog" > /dev/null 2>&1 || status=$?
[ "$status" -ne 0 ] || { echo "a bad line did not fail the run over ssh without --halt"; exit 1; }
echo "ssh hosts: a bad line fails the run (status 2 with --halt, on $failed_on; $status without)"
