#!/usr/bin/env bash
# Benchmark (not a test): decrypting a column of printable values in one
# SELECT, the extension against pgcrypto's decrypt_iv on the same data,
# serial and with 2 parallel workers, on a throwaway PostgreSQL 15 cluster.
#
#   bash scripts/bench-pg.sh [ROWS]            # default 1,000,000 rows
#   BUILD_DIR=build bash scripts/bench-pg.sh   # reuse an existing build folder
#
# Values: 32-byte plaintexts, CBC, one key and IV. pgcrypto decrypts Blowfish
# only through OpenSSL, whose legacy provider holds it: the server runs with
# OPENSSL_CONF pointing at a configuration that activates `legacy` and
# `default`. For pgcrypto the printable text is turned into standard Base64
# with translate() and filler, then decoded, in the same query; the padding
# is 'bf-cbc/pad:pkcs'. The extension's query runs REPEAT times (default 3),
# pgcrypto's PGCRYPTO_REPEAT times (default 1: it takes minutes on a million
# rows); the best time counts. Rows per second = ROWS / time. The row
# `by name` is the extension's query with the same key named in the server's
# key file: tarquel_key('bench') in place of key and IV.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
ROWS=${1:-1000000}
REPEAT=${REPEAT:-3}
PGCRYPTO_REPEAT=${PGCRYPTO_REPEAT:-1}
. scripts/pg-cluster.sh

# The key of the `by name` row, in a key file of the server's user alone.
hex() { printf '%s' "$1" | od -An -tx1 | tr -d ' \n'; }
pg_configure() {
  mkdir -p "$PG_TMP/keys"
  echo "bench cbc $(hex 'bench key 16 byt') $(hex initvect) PUBLIC" >"$PG_TMP/keys/tarquel.keys"
  chmod 700 "$PG_TMP/keys"
  chmod 600 "$PG_TMP/keys/tarquel.keys"
  [ "$(id -u)" -ne 0 ] || chown -R "$PG_OS_USER" "$PG_TMP/keys"
  echo "tarquel.key_file = '$PG_TMP/keys/tarquel.keys'" >>"$PG_TMP/data/postgresql.conf"
}

pg_prepare
pg_start -c shared_buffers=512MB -c jit=off -c max_worker_processes=8 -c max_parallel_workers=8

# OpenSSL's legacy provider for pgcrypto: the server is restarted with it.
cat >"$PG_TMP/openssl-legacy.cnf" <<'CNF'
openssl_conf = openssl_init

[openssl_init]
providers = provider_sect

[provider_sect]
default = default_sect
legacy = legacy_sect

[default_sect]
activate = 1

[legacy_sect]
activate = 1
CNF
chmod 644 "$PG_TMP/openssl-legacy.cnf"
pg_as_owner env OPENSSL_CONF="$PG_TMP/openssl-legacy.cnf" "$PG_BINDIR/pg_ctl" -D "$PG_TMP/data" \
  -l "$PG_TMP/server.log" -w restart >/dev/null

PSQL=("$PG_BINDIR/psql" -X -q -v ON_ERROR_STOP=1 -d postgres)
"${PSQL[@]}" <<SQL
CREATE EXTENSION tarquel;
CREATE EXTENSION pgcrypto;
CREATE TABLE bench (id int, plain text, ct text);
INSERT INTO bench
  SELECT g, p, tarquel_encrypt(p, 'bench key 16 byt', 'initvect')
  FROM generate_series(1, $ROWS) g, LATERAL (SELECT lpad(g::text, 10, '0') || ':user@example.com-okay' AS p) v;
VACUUM ANALYZE bench;
SQL

TARQUEL_Q="SELECT sum(length(tarquel_decrypt(ct, 'bench key 16 byt', 'initvect'))) FROM bench"
NAMED_Q="SELECT sum(length(tarquel_decrypt(ct, tarquel_key('bench')))) FROM bench"
PGCRYPTO_Q="SELECT sum(length(decrypt_iv(decode(translate(ct, '+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz', 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/') || repeat('=', (4 - length(ct) % 4) % 4), 'base64'), 'bench key 16 byt'::bytea, 'initvect'::bytea, 'bf-cbc/pad:pkcs'))) FROM bench"

# Both decrypt to the same plaintexts, 32 bytes each.
"${PSQL[@]}" -At <<SQL
SELECT 'plaintexts of 32 bytes: ' || bool_and(octet_length(plain) = 32) FROM bench;
SELECT 'same results: ' || bool_and(tarquel_decrypt(ct, 'bench key 16 byt', 'initvect') =
  convert_from(decrypt_iv(decode(translate(ct, '+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz', 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/') || repeat('=', (4 - length(ct) % 4) % 4), 'base64'), 'bench key 16 byt'::bytea, 'initvect'::bytea, 'bf-cbc/pad:pkcs'), 'UTF8')
  AND tarquel_decrypt(ct, 'bench key 16 byt', 'initvect') = plain
  AND tarquel_decrypt(ct, tarquel_key('bench')) = plain) FROM bench WHERE id <= 10000;
SQL

# Best of `repeat` runs, in milliseconds, of a query under the given settings.
best_ms() {
  local settings=$1 query=$2 repeat=$3 out
  out=$("${PSQL[@]}" -At <<SQL
$settings
\timing on
$(for _ in $(seq "$repeat"); do echo "$query;"; done)
SQL
)
  echo "$out" | sed -n 's/^Time: \([0-9.]*\) ms.*/\1/p' | sort -g | head -1
}

SERIAL="SET max_parallel_workers_per_gather = 0;"
PARALLEL="SET parallel_setup_cost = 0; SET parallel_tuple_cost = 0; SET min_parallel_table_scan_size = 0; SET max_parallel_workers_per_gather = 2;"

echo "workers launched with 2 per gather: $("${PSQL[@]}" -At -c "$PARALLEL" -c "EXPLAIN (ANALYZE, FORMAT JSON) $TARQUEL_Q" |
  /usr/bin/python3 -c 'import json, sys; p = json.load(sys.stdin)[0]["Plan"]
def walk(n): return n.get("Workers Launched", 0) + sum(walk(c) for c in n.get("Plans", []))
print(walk(p))')"

printf '%-10s %-9s %12s %14s\n' query workers "best ms" "rows/s"
declare -A RATE
for q in tarquel "by name" pgcrypto; do
  query=$TARQUEL_Q repeat=$REPEAT
  [ "$q" = "by name" ] && query=$NAMED_Q
  [ "$q" = pgcrypto ] && query=$PGCRYPTO_Q repeat=$PGCRYPTO_REPEAT
  for w in 0 2; do
    settings=$SERIAL
    [ "$w" = 2 ] && settings=$PARALLEL
    ms=$(best_ms "$settings" "$query" "$repeat")
    rate=$(awk -v r="$ROWS" -v ms="$ms" 'BEGIN { printf "%.0f", r / (ms / 1000) }')
    RATE[$q$w]=$rate
    printf '%-10s %-9s %12.1f %14s\n' "$q" "$w" "$ms" "$rate"
  done
done
for w in 0 2; do
  awk -v a="${RATE[tarquel$w]}" -v b="${RATE[pgcrypto$w]}" -v w="$w" \
    'BEGIN { printf "tarquel / pgcrypto, %s workers: %.1f times\n", w, a / b }'
done
