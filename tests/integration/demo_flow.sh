#!/usr/bin/env bash
# The offline demo as the README walks a newcomer through it, with the real
# programs: the demo shop of fakesite writes the program folder's install.ini,
# the shop, one of its categories and one item are added with the command
# line, both package formats are generated and the package check reads them
# back.
#   demo_flow.sh FAKESITE PLEXOMAR-CLI
flow_name="demo flow"
source "$(dirname "$0")/flow_common.sh" "$@"

"$fakesite" --demo --port 0 --home "$home" >"$home/site.out" 2>"$home/site.err" &
pid=$!
for _ in $(seq 100); do [[ -s $home/site.out ]] && break; sleep 0.1; done
base=$(head -1 "$home/site.out")
[[ $base == http://127.0.0.1:* ]] || fail "fakesite printed no address"
port=${base##*:}
grep -q "item_detail=$base" "$home/options/install.ini" || fail "install.ini does not point at $base"
# Description images on, as a user would tick it in the settings (GBK "真").
printf '[DL_PIC]\r\ndownload=\xd5\xe6\r\n' >"$home/options/options.ini"

"$cli" add --home "$home" --mode shop --list "$home/shop.txt" "http://localhost:$port/" >"$home/shop.log" 2>&1 ||
  fail "adding the shop failed"
[[ $(wc -l <"$home/shop.txt") == 36 ]] || fail "the shop gave $(wc -l <"$home/shop.txt") rows, not 36"
# name||id||price||address, with a price from every one of the four list layouts
if grep -av '^[^|]*||6100000000[0-9][0-9]||[0-9.]*[0-9]||http://127\.0\.0\.1:[0-9]*/offer/6100000000[0-9][0-9]\.html' \
  "$home/shop.txt" | grep -aq .; then fail "a shop row is not name||id||price||address"; fi

# The same shop again: nothing new is no failure, and the line says why nothing came.
"$cli" add --home "$home" --mode shop --list "$home/shop.txt" "http://localhost:$port/" >"$home/again.log" 2>&1 ||
  fail "adding the shop a second time failed"
grep -q ": 0 rows added, 36 already in the list, 36 in the list now" "$home/again.log" ||
  fail "the second add does not say the 36 were there"
# An address that gives no offer at all is one.
if "$cli" add --home "$home" --mode item --list "$home/none.txt" "$base/offer/619999999999.html" \
  >"$home/none.log" 2>&1; then fail "an address without an item exited 0"; fi

"$cli" add --home "$home" --mode list --list "$home/category.txt" \
  "http://localhost:$port/search.htm?search=y&scid=102&viewType=grid" >"$home/category.log" 2>&1 ||
  fail "adding the category failed"
[[ $(wc -l <"$home/category.txt") == 12 ]] || fail "the category gave $(wc -l <"$home/category.txt") rows, not 12"

"$cli" add --home "$home" --mode item --list "$home/item.txt" "$base/offer/610000000005.html" \
  >"$home/item.log" 2>&1 || fail "adding one item failed"
grep -aq '||610000000005||' "$home/item.txt" || fail "the item row is missing"
# An item of today's page layouts: its name and price come from the page's data object.
"$cli" add --home "$home" --mode item --list "$home/item.txt" "$base/offer/620000000001.html" \
  >>"$home/item.log" 2>&1 || fail "adding a current-layout item failed"
grep -aq '^[^|][^|]*||620000000001||30\.00||' "$home/item.txt" || fail "the current-layout row lacks its name or price"
for format in 5 4; do
  cp "$home/item.txt" "$home/items$format.txt"
  "$cli" generate --home "$home" --list "$home/items$format.txt" --format "$format" \
    --out "$home/out/items$format.csv" >"$home/items$format.log" 2>&1 || fail "format $format: generating the items failed"
  grep -q "total 2, written 2, failed 0" "$home/items$format.log" || fail "format $format: the two items were not written"
done

for format in 5 4; do
  cp "$home/shop.txt" "$home/list$format.txt"
  "$cli" generate --home "$home" --list "$home/list$format.txt" --format "$format" \
    --out "$home/out/demo$format.csv" >"$home/generate$format.log" 2>&1 || fail "format $format: generate failed"
  grep -q "total 36, written 36, failed 0" "$home/generate$format.log" || fail "format $format: not every item was written"
  [[ ! -s $home/list$format.txt ]] || fail "format $format: written rows stayed in the list"
  "$cli" check "$home/out/demo$format.csv" >"$home/check$format.log" 2>&1 || fail "format $format: the package check failed"
  grep -q "36 records, 0 errors" "$home/check$format.log" || fail "format $format: $(tail -1 "$home/check$format.log")"
  # Main images, SKU pictures and four description images per item.
  images=$(find "$home/out/demo$format" -type f -size +1k | wc -l)
  ((images >= 36 * 7)) || fail "format $format: only $images image files"
done
echo "demo flow: shop, category and item added; both formats written and checked"
