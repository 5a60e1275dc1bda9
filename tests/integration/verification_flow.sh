#!/usr/bin/env bash
# The marketplace's verification page met from the command line, with the real
# programs: adding a blocked item or category stops with exit code 4; a
# generation that meets it stops with exit code 4, writes the package of what
# was written and leaves exactly the unwritten rows in the list; after the
# check is passed, running again writes the rest.
#   verification_flow.sh FAKESITE PLEXOMAR-CLI
flow_name="verification flow"
source "$(dirname "$0")/flow_common.sh" "$@"

blocked=610000000007
"$fakesite" --demo --demo-items 18 --port 0 --home "$home" \
  --verify "/offer/$blocked.html" --verify /search.htm >"$home/site.out" 2>"$home/site.err" &
pid=$!
for _ in $(seq 100); do [[ -s $home/site.out ]] && break; sleep 0.1; done
base=$(head -1 "$home/site.out")
[[ $base == http://127.0.0.1:* ]] || fail "fakesite printed no address"
port=${base##*:}

code=0
"$cli" add --home "$home" --mode item --list "$home/item.txt" "$base/offer/$blocked.html" \
  >"$home/add_item.log" 2>&1 || code=$?
((code == 4)) || fail "adding a blocked item ended with $code, not 4"
grep -q "遇到阿里验证页面" "$home/add_item.log" || fail "adding a blocked item logged no verification line"
grep -q "地址输入不正确" "$home/add_item.log" && fail "a blocked item was called a wrong address"
code=0
"$cli" add --home "$home" --mode list --list "$home/category.txt" \
  "http://localhost:$port/search.htm?search=y&scid=102&viewType=grid" >"$home/add_list.log" 2>&1 || code=$?
((code == 4)) || fail "adding a blocked category ended with $code, not 4"

"$cli" add --home "$home" --mode shop --list "$home/list.txt" "http://localhost:$port/" \
  >"$home/shop.log" 2>&1 || fail "adding the shop failed"
[[ $(wc -l <"$home/list.txt") == 18 ]] || fail "the shop gave $(wc -l <"$home/list.txt") rows, not 18"
cp "$home/list.txt" "$home/all.txt"

# A package path without a file name is refused before anything is fetched.
code=0
"$cli" generate --home "$home" --list "$home/list.txt" --out "$home/out/.csv" >"$home/noname.log" 2>&1 || code=$?
((code == 6)) || fail "--out without a base name ended with $code, not 6"
cmp -s "$home/list.txt" "$home/all.txt" || fail "a refused --out changed the list"

code=0
"$cli" generate --home "$home" --list "$home/list.txt" --format 5 --out "$home/out/first.csv" \
  >"$home/first.log" 2>&1 || code=$?
((code == 4)) || fail "generate at a verification page ended with $code, not 4"
[[ -f $home/out/first.csv ]] || fail "no package of what was written before the block"
grep -aq "||$blocked||" "$home/list.txt" || fail "the blocked item left the list"
# Every row is either in the package or still in the list, never both.
while IFS= read -r line; do
  id=$(printf '%s' "$line" | awk -F'\\|\\|' '{print $2}')
  in_list=0 in_package=0
  grep -aq "||$id||" "$home/list.txt" && in_list=1
  grep -aq ",$id," "$home/out/first.csv" && in_package=1
  ((in_list + in_package == 1)) || fail "item $id: in the list $in_list, in the package $in_package"
done <"$home/all.txt"
written=$(grep -ac ',6100000000[0-9][0-9],' "$home/out/first.csv" || true)
grep -q "total 18, written $written," "$home/first.log" || fail "the summary does not say $written written"

# The user passes the check; the next run takes the rows that are left.
"$cli" fetch --home "$home" "$base/_____tmd_____/verify/" >/dev/null 2>&1 || fail "passing the check failed"
left=$(wc -l <"$home/list.txt")
"$cli" generate --home "$home" --list "$home/list.txt" --format 5 --out "$home/out/second.csv" \
  >"$home/second.log" 2>&1 || fail "generate after the check failed"
grep -q "total $left, written $left, failed 0" "$home/second.log" || fail "not every row left was written"
[[ ! -s $home/list.txt ]] || fail "rows stayed in the list after the second run"
echo "verification flow: adds and generate stop with 4, the rest is written after the check"
