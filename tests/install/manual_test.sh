#!/usr/bin/env bash
# Checks the manual page against the program: it lists exactly the options --help lists, is
# dated in ISO form, and mandoc finds nothing to say about it.
# usage: manual_test.sh PROGRAM MANUAL_PAGE
set -euo pipefail
program=$1
page=$2
fail() { echo "manual_test: $*" >&2; exit 1; }

# --help: the option column of the lines that begin with two blanks and an option.
help_options=$("$program" --help | sed -n 's/^  \(--.*\)/\1/p' | sed 's/  .*//' |
               grep -o -- '--[a-z][a-z-]*' | sort -u)
# The manual: the tags (the line after .TP) of the OPTIONS section.
page_options=$(sed -n '/^\.SH OPTIONS/,/^\.SH /p' "$page" | sed -n '/^\.TP/{n;p}' |
               sed 's/\\-/-/g' | grep -o -- '--[a-z][a-z-]*' | sort -u)
[ -n "$help_options" ] || fail "--help lists no options"
if [ "$help_options" != "$page_options" ]; then
  fail "options differ (< only in --help, > only in the manual page):
$(diff <(echo "$help_options") <(echo "$page_options") | grep '^[<>]')"
fi

date=$(sed -n 's/^\.TH [^ ]* [0-9] \([^ ]*\) .*/\1/p' "$page")
[[ "$date" =~ ^[0-9]{4}-[0-9]{2}-[0-9]{2}$ ]] && date -d "$date" >/dev/null 2>&1 ||
  fail "the page's date \"$date\" is not an ISO date"

lint=$(mandoc -Tlint -W all "$page" 2>&1) || fail "mandoc: $lint"
[ -z "$lint" ] || fail "mandoc: $lint"
echo "manual_test: $(echo "$help_options" | wc -l) options in both, dated $date, mandoc clean"
