#!/usr/bin/env bash
# What went wrong is never called success, with the real programs: a shop
# page of no layout the program knows ends the add with its message and a
# non-zero exit code, not an empty count; a run whose every item failed
# exits 9.
#   failure_flow.sh FAKESITE PLEXOMAR-CLI
flow_name="failure flow"
source "$(dirname "$0")/flow_common.sh" "$@"

mkdir -p "$home/site/page" "$home/site/offer"
printf '<html><head><meta charset="utf-8"><title>店铺</title></head><body><div id="app"></div></body></html>' \
  >"$home/site/page/offerlist.htm"
printf '<html><head><meta charset="utf-8"></head><body>not an item</body></html>' \
  >"$home/site/offer/1.html"
"$fakesite" --port 0 --root "$home/site" >"$home/site.out" 2>"$home/site.err" &
pid=$!
for _ in $(seq 100); do [[ -s $home/site.out ]] && break; sleep 0.1; done
base=$(head -1 "$home/site.out")
[[ $base == http://127.0.0.1:* ]] || fail "fakesite printed no address"
port=${base##*:}
mkdir -p "$home/options"
printf '[hosts]\nitem_detail=%s\ncategory_search=%s\noffer_publish=%s\nspu_level=%s\nopen_props=%s\nsecurity_check=127.0.0.1\n' \
  "$base" "$base" "$base" "$base" "$base" >"$home/options/install.ini"

code=0
"$cli" add --home "$home" --mode shop --list "$home/list.txt" "http://localhost:$port/" \
  >"$home/add.log" 2>&1 || code=$?
((code != 0)) || fail "an add of a page of no known layout ended with 0"
grep -q "没有识别到宝贝列表（页面版式未知）：http://localhost:$port/page/offerlist.htm" "$home/add.log" ||
  fail "the add did not say the page's layout is unknown"
grep -q "共搜索到" "$home/add.log" && fail "the add gave a count of a page it could not read"

printf 'item 1||1||1.00||%s/offer/1.html\r\nitem 2||2||1.00||%s/offer/2.html\r\n' "$base" "$base" \
  >"$home/items.txt"
code=0
"$cli" generate --home "$home" --list "$home/items.txt" --format 5 --out "$home/out/p.csv" \
  >"$home/generate.log" 2>&1 || code=$?
((code == 9)) || fail "a run whose every item failed ended with $code, not 9"
grep -q "failed 2" "$home/generate.log" || fail "the summary does not count two failures"
echo "failure flow: ok"
