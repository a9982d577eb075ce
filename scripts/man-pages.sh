#!/bin/sh
# Makes the section 3 pages that libzu installs from Doxygen's output: one
# page per function family (a group of a header), one per record, and for
# each function, macro, type, data object and enumerator of a family a page
# that includes the family's page, so that `man 3 zu_sock_recv` finds it.
# Doxygen's own header pages and its links to record members are left out.
# Usage: man-pages.sh DOXYGEN_DIR MAN_DIR
set -eu
doxygen=$1
out=$2/man3
rm -rf "$out"
mkdir -p "$out"

for page in "$doxygen"/man/man3/*.3; do
  name=$(basename "$page")
  case $name in *.h.3 | *.hpp.3 | @*) continue ;; esac
  grep -q '^\.so ' "$page" || cp "$page" "$out/"
done

for group in "$doxygen"/xml/group__*.xml; do
  family=$(sed -n 's|.*<compoundname>\(.*\)</compoundname>.*|\1|p' "$group")
  awk '/<memberdef |<enumvalue / { member = 1; next }
       member && /<name>/ { sub(/.*<name>/, ""); sub(/<\/name>.*/, ""); print; member = 0 }' "$group" |
    while read -r name; do
      # strdup behaves as the C library's, whose page stays the one man finds.
      case $name in @* | strdup) continue ;; esac
      [ -e "$out/$name.3" ] || echo ".so man3/$family.3" >"$out/$name.3"
    done
done
