#!/bin/sh
# Makes the section 3 pages that libzu installs: a Doxygen pass of its own for
# the man output, then one page per function family (a group of a header),
# one per record, and for each function, macro, type, data object and
# enumerator of a family a page that includes the family's page, so that
# `man 3 zu_sock_recv` finds it. Doxygen's own header pages and its links to
# record members are left out.
# The pass reads the headers through man-quotes.sh, which marks the quotes of
# each quoted text; here the marks become the roff double quote \(dq, so that
# `#define ZU_LOG_TAG "[duri_va]"` reads as in the header.
# The families come from the XML of the main pass, in DOXYGEN_DIR.
# Usage: man-pages.sh DOXYGEN DOXYFILE DOXYGEN_DIR MAN_DIR
set -eu
doxygen=$1
doxyfile=$2
main_pass=$3
out=$4/man3
man_pass=$main_pass/man-pass
rm -rf "$out" "$man_pass"
mkdir -p "$out"

{
  cat "$doxyfile"
  printf '%s\n' "OUTPUT_DIRECTORY = $man_pass" "GENERATE_HTML = NO" "GENERATE_XML = NO" "GENERATE_MAN = YES" \
    "INPUT_FILTER = $(dirname "$0")/man-quotes.sh"
} | "$doxygen" -

for page in "$man_pass"/man/man3/*.3; do
  name=$(basename "$page")
  case $name in *.h.3 | *.hpp.3 | @*) continue ;; esac
  grep -q '^\.so ' "$page" || sed 's/ZuDqUoTe/\\(dq/g' "$page" >"$out/$name"
done

for group in "$main_pass"/xml/group__*.xml; do
  family=$(sed -n 's|.*<compoundname>\(.*\)</compoundname>.*|\1|p' "$group")
  awk '/<memberdef |<enumvalue / { member = 1; next }
       member && /<name>/ { sub(/.*<name>/, ""); sub(/<\/name>.*/, ""); print; member = 0 }' "$group" |
    while read -r name; do
      # strdup behaves as the C library's, whose page stays the one man finds.
      case $name in @* | strdup) continue ;; esac
      [ -e "$out/$name.3" ] || echo ".so man3/$family.3" >"$out/$name.3"
    done
done
