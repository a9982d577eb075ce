#!/bin/sh
# The input filter of the man pages' Doxygen pass (scripts/man-pages.sh).
# Doxygen's man output prints a double quote as a single one, so each quoted
# text gets the mark ZuDqUoTe for its quotes instead, which man-pages.sh turns
# into the roff double quote. Inside the marks, what Doxygen's quotes kept
# literal is escaped: < and > (no HTML tags) and % (no link marker).
# #include lines stay as they are: Doxygen reads the header names from them.
# Usage: man-quotes.sh HEADER (the filtered header on standard output)
exec perl -pe 'next if /^\s*#\s*include/;
  s{"([^"\n]*)"}{my $t = $1; $t =~ s/</&lt;/g; $t =~ s/>/&gt;/g; $t =~ s/%/\\%/g; "ZuDqUoTe${t}ZuDqUoTe"}ge' "$1"
