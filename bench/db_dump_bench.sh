#!/bin/sh
# The database dump against the dump tool alone on the same data: a real-mode
# installation (Debian's mariadbd behind the stand-in names), a database of
# about MB megabytes, then RUNS runs of each; prints each wall time, the
# median ratio, and qxctl's peak resident memory (flat: the tool writes to
# its file, nothing passes through qxctl). The tool alone dumps what the
# panel dumps here: the database and the mysql database (the server skips
# name resolution, so the panel falls back from --system=users to it).
#   bench/db_dump_bench.sh BUILD_DIR [MB] [RUNS]
# Run it in a network namespace of its own (it listens on loopback ports).
set -eu
build=$(cd "$1" && pwd); mb=${2:-200}; runs=${3:-3}
src=$(cd "$(dirname "$0")/.." && pwd)
root=$(mktemp -d /tmp/qxbenchXXXXXX)/inst
trap 'PATH="$root/winsim/bin:$PATH" "$root/qxctl" --root "$root" --yes stop >/dev/null 2>&1 || true' EXIT
python3 "$src/tools/winsim/make_install.py" "$root" --mode real --linux-templates \
  --program "$build/qxctl" --ports 18080 13306 >/dev/null
export PATH="$root/winsim/bin:$PATH"
"$root/qxctl" --root "$root" --yes start >/dev/null
sql() { mariadb --no-defaults --protocol=TCP --host=127.0.0.1 --port=13306 --user=root -e "$1"; }
rows=$((mb * 1024 * 1024 / 1100))
sql "CREATE DATABASE bench; CREATE TABLE bench.t (n INT PRIMARY KEY, s VARCHAR(1000)) ENGINE=InnoDB;
     INSERT INTO bench.t SELECT seq, REPEAT(CHAR(65 + seq % 26), 1000) FROM bench.seq_1_to_$rows;"
now() { date +%s.%N; }
tool=""; panel=""
for i in $(seq "$runs"); do
  t0=$(now)
  mariadb-dump --no-defaults --protocol=TCP --host=127.0.0.1 --port=13306 --user=root \
    --single-transaction --routines --events --triggers --hex-blob \
    --default-character-set=utf8mb4 --result-file="$root/alone.sql" --databases bench
  mariadb-dump --no-defaults --protocol=TCP --host=127.0.0.1 --port=13306 --user=root \
    --single-transaction --routines --events --triggers --hex-blob \
    --default-character-set=utf8mb4 --result-file="$root/alone-users.sql" --databases mysql
  t1=$(now)
  /usr/bin/time -f "%M" -o "$root/rss" "$root/qxctl" --root "$root" db-dump >/dev/null
  t2=$(now)
  a=$(echo "$t1 - $t0" | bc); b=$(echo "$t2 - $t1" | bc)
  echo "run $i: tool alone ${a}s, qxctl db-dump ${b}s, qxctl peak RSS $(cat "$root/rss") KB"
  tool="$tool $a"; panel="$panel $b"
done
ls -l "$root/alone.sql" | awk '{print "dump size: " $5 " bytes"}'
python3 -c "import statistics,sys; t=[float(x) for x in sys.argv[1].split()]; p=[float(x) for x in sys.argv[2].split()]; print('median ratio: %.3f' % (statistics.median(p)/statistics.median(t)))" "$tool" "$panel"
