#!/usr/bin/env bash
# Today's shop of fakesite with the real programs: the list page holds no
# offers, the command line collects them through plexomar-browser-host (the
# page's own library signs each gateway call). The whole shop gives every
# offer exactly once; a category address exactly that category's offers; the
# older list interface the same; under risk control the add stops with exit
# code 4 keeping page 1's rows, and after the check the same command adds the
# rest. A shop of 3,000 offers comes in one add; an add killed part-way keeps
# its pages and leaves no browser process behind.
#   today_shop_flow.sh FAKESITE PLEXOMAR-CLI
flow_name="today shop flow"
source "$(dirname "$0")/flow_common.sh" "$@"
start_site() {  # start_site ARGS...: a fresh fakesite with the demo and today's shop
  [[ -n $pid ]] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -f "$home/site.out"
  "$fakesite" --demo --port 0 --home "$home" "$@" >"$home/site.out" 2>"$home/site.err" &
  pid=$!
  for _ in $(seq 100); do [[ -s $home/site.out ]] && break; sleep 0.1; done
  base=$(head -1 "$home/site.out")
  [[ $base == http://127.0.0.1:* ]] || fail "fakesite printed no address"
  port=${base##*:}
  shop="http://today.localhost:$port/"
}
# ids of a list file, sorted, one a line
ids() { cut -d'|' -f3 "$1" | sort; }

# 75 offers: three gateway pages of 30.
start_site --demo-items 75
"$cli" add --home "$home" --mode shop --list "$home/shop.txt" "$shop" >"$home/shop.log" 2>&1 ||
  fail "adding today's shop failed"
[[ $(wc -l <"$home/shop.txt") == 75 ]] || fail "the shop gave $(wc -l <"$home/shop.txt") rows, not 75"
[[ $(ids "$home/shop.txt" | uniq | wc -l) == 75 ]] || fail "an offer came twice"
if grep -av '^[^|]\+||6100000000[0-9][0-9]||[0-9]\+\.[0-9][0-9]||http://127\.0\.0\.1:[0-9]*/offer/6100000000[0-9][0-9]\.html' \
  "$home/shop.txt" | grep -aq .; then fail "a row is not name||id||price||address"; fi
grep -q "第 3 页读到 15 个宝贝" "$home/shop.log" || fail "no line for page 3 with its count"

# The same add again: everything is skipped, nothing added twice.
"$cli" add --home "$home" --mode shop --list "$home/shop.txt" "$shop" >"$home/again.log" 2>&1 || true
[[ $(wc -l <"$home/shop.txt") == 75 ]] || fail "adding the shop again changed the list"
grep -q "跳过了 75 个" "$home/again.log" || fail "adding again did not say what it skipped"

# One category (catId first in the query): the demo's family 102 holds every third item.
"$cli" add --home "$home" --mode list --list "$home/category.txt" \
  "http://today.localhost:$port/page/offerlist.htm?catId=102&sortType=wangpu_score" >"$home/category.log" 2>&1 ||
  fail "adding a category failed"
[[ $(wc -l <"$home/category.txt") == 25 ]] || fail "the category gave $(wc -l <"$home/category.txt") rows, not 25"
for id in $(ids "$home/category.txt"); do
  (((10#${id: -3} - 2) % 3 == 0)) || fail "offer $id is not of category 102"
done

# The list mode on the shop's home names its categories with their addresses.
"$cli" add --home "$home" --mode list --list "$home/none.txt" "$shop" >"$home/home.log" 2>&1 || true
grep -q "店铺分类：休闲零食（25 个商品） http://today.localhost:$port/page/offerlist.htm?catId=102" "$home/home.log" ||
  fail "the list mode on the shop's home did not name its categories"

# The older list interface.
start_site --demo-items 40 --today-older-api
"$cli" add --home "$home" --mode shop --list "$home/older.txt" "$shop" >"$home/older.log" 2>&1 ||
  fail "adding a shop of the older interface failed"
[[ $(wc -l <"$home/older.txt") == 40 ]] || fail "the older interface gave $(wc -l <"$home/older.txt") rows, not 40"

# Risk control from page 2: exit 4, page 1 kept; after the check, all rows.
start_site --demo-items 75 --today-risk-from-page 2
code=0
"$cli" add --home "$home" --mode shop --list "$home/risk.txt" "$shop" >"$home/risk.log" 2>&1 || code=$?
((code == 4)) || fail "risk control ended with $code, not 4"
[[ $(wc -l <"$home/risk.txt") == 30 ]] || fail "risk control kept $(wc -l <"$home/risk.txt") rows, not page 1's 30"
grep -q "_____tmd_____/punish" "$home/risk.log" || fail "the challenge address was not named"
grep -q "pass the check in the program's window" "$home/risk.log" || fail "no word about the window"
"$cli" fetch --home "$home" "$base/_____tmd_____/verify/" >/dev/null 2>&1 || fail "could not pass the check"
"$cli" add --home "$home" --mode shop --list "$home/risk.txt" "$shop" >"$home/after.log" 2>&1 ||
  fail "adding after the check failed"
[[ $(wc -l <"$home/risk.txt") == 75 ]] || fail "after the check the list has $(wc -l <"$home/risk.txt") rows, not 75"
[[ $(ids "$home/risk.txt" | uniq | wc -l) == 75 ]] || fail "after the check an offer is in the list twice"
# A shop of 3,000 offers (100 gateway pages): one add reads it whole in one
# browser, the pages back to back when the pause is 0.
start_site --demo-items 3000
printf '[COLLECT]\r\npage_pause_ms=0\r\n' >"$home/options/options.ini"
"$cli" add --home "$home" --mode shop --list "$home/big.txt" "$shop" >"$home/big.log" 2>&1 ||
  fail "adding a shop of 3000 offers failed"
[[ $(wc -l <"$home/big.txt") == 3000 ]] || fail "the big shop gave $(wc -l <"$home/big.txt") rows, not 3000"
[[ $(grep -c "正在用浏览器打开店铺页面" "$home/big.log") == 1 ]] || fail "the big shop opened the browser more than once"
grep -q "进度：第 100 / 100 页，已读到 3000 个宝贝" "$home/big.log" || fail "no progress line for the last page"

# The command line killed part-way: every page read before is in the list, and
# no process of the browser host outlives it by 2 s.
printf '[COLLECT]\r\npage_pause_ms=300\r\n' >"$home/options/options.ini"
"$cli" add --home "$home" --mode shop --list "$home/killed.txt" "$shop" >"$home/killed.log" 2>&1 &
add=$!
for _ in $(seq 300); do grep -q "第 3 页读到" "$home/killed.log" && break; sleep 0.1; done
host=$(pgrep -P "$add") || fail "no browser host under the add"
kill -KILL "$add"
wait "$add" 2>/dev/null || true
for _ in $(seq 20); do
  ps -eo pgid=,stat= | awk -v g="$host" '$1 == g && $2 !~ /^Z/' | grep -q . || break
  sleep 0.1
done
ps -eo pgid=,stat= | awk -v g="$host" '$1 == g && $2 !~ /^Z/' | grep -q . &&
  fail "processes of the browser host live on 2 s after its command line was killed"
(($(wc -l <"$home/killed.txt") >= 90)) || fail "the killed add kept $(wc -l <"$home/killed.txt") rows, not the 90 of its first pages"
echo "today shop flow: ok"
