#!/usr/bin/env bash
# A contact sheet of the app icon: every hicolor PNG at its own size on a light and a dark
# panel colour, then the symbolic icon recoloured for each, to judge it as a panel shows it.
#   packaging/icons/contact-sheet.sh OUT.png [ICON_DIR]
set -euo pipefail
out=${1:?usage: contact-sheet.sh OUT.png [ICON_DIR]}
dir=${2:-$(dirname "$0")/../../resources/icons/app}
id=org.umbrascope.Umbrascope
convert=/usr/bin/convert
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

rows=()
for bg in '#f6f5f4' '#d9d9d9' '#303030' '#1a1a1a'; do
  tiles=()
  for png in "$dir"/png/*/"$id.png"; do
    size=$(basename "$(dirname "$png")")
    [ "$size" -le 256 ] || continue
    t="$work/$size-${bg#\#}.png"
    $convert -size "$((size + 16))x$((256 + 16))" "xc:$bg" "$png" -gravity center -composite "$t"
    tiles+=("$size:$t")
  done
  # Smallest first.
  mapfile -t sorted < <(printf '%s\n' "${tiles[@]}" | sort -n | cut -d: -f2)
  sym_fg=$([ "$bg" = '#303030' ] || [ "$bg" = '#1a1a1a' ] && echo '#eeeeec' || echo '#2e3436')
  for s in 16 32 64; do
    rsvg-convert -w $s -h $s "$dir/$id-symbolic.svg" | $convert - -fill "$sym_fg" -colorize 100 "$work/sym-$s.png"
    $convert -size "$((s + 16))x$((256 + 16))" "xc:$bg" "$work/sym-$s.png" -gravity center -composite \
      "$work/sym-$s-${bg#\#}.png"
    sorted+=("$work/sym-$s-${bg#\#}.png")
  done
  $convert "${sorted[@]}" +append "$work/row-${bg#\#}.png"
  rows+=("$work/row-${bg#\#}.png")
done
$convert "${rows[@]}" -append "$out"
echo "$out"
