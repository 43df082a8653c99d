#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026-2027 Cars developers
# SPDX-License-Identifier: MIT
# Makes sure apt can fetch Debian 12's source packages: `apt-get source`
# needs an enabled deb-src entry for bookworm's main component. Where there
# is none, one is added beside each enabled bookworm binary entry (with the
# updates and security suites beside it), in the same form and from the same
# mirror, in a file of its own: cartable-deb-src.sources for deb822 stanzas,
# cartable-deb-src.list for one-line entries. The machine's own files are
# never changed.
#
# Usage: scripts/windows/apt-sources.sh [--check | --mirror] [APT_DIR]
#   APT_DIR   apt's folder (default /etc/apt): sources.list, sources.list.d/
#   (none)    add what is missing, and print the files it added (nothing
#             when the entry was there already: no `apt-get update` needed)
#   --check   only tell: exit 0 when the entry is there, 1 when not
#   --mirror  print "SUITE URI" for bookworm, bookworm-updates and
#             bookworm-security: the first enabled binary entry of each
# Exits 1, saying what to add, when apt has no enabled bookworm entry at all.
. "$(dirname "$0")/../lib/errtrap.sh"

mode=add
case ${1:-} in
  --check | --mirror) mode=${1#--}; shift ;;
esac
apt=${1:-/etc/apt}

# The files apt reads, in its order: sources.list, then sources.list.d's
# *.list and *.sources (other names, such as *.disabled or *.dpkg-old, it
# skips, and so does this).
files=()
[ -f "$apt/sources.list" ] && files+=("$apt/sources.list")
for f in "$apt"/sources.list.d/*; do
  case ${f##*/} in
    *[!A-Za-z0-9_.-]*) ;;
    *.list | *.sources) [ -f "$f" ] && files+=("$f") ;;
  esac
done

# One line for each entry of every file, in one form for both layouts:
#   FORM <TAB> TYPE <TAB> URI <TAB> SUITE <TAB> COMPONENTS <TAB> FILE <TAB> N
# FORM is "line" or "deb822", TYPE deb or deb-src, one line for each type,
# URI and suite of a stanza; N numbers the stanza (or line) in its file.
# Disabled stanzas and commented-out lines are left out.
entries() {
  [ ${#files[@]} -gt 0 ] || return 0
  awk '
    function flush(   t, u, s, types, uris, suites, nt, nu, ns) {
      if (n_fields && enabled) {
        nt = split(field["types"], types, /[ \t]+/)
        nu = split(field["uris"], uris, /[ \t]+/)
        ns = split(field["suites"], suites, /[ \t]+/)
        for (t = 1; t <= nt; t++) for (u = 1; u <= nu; u++) for (s = 1; s <= ns; s++)
          if (types[t] != "" && uris[u] != "" && suites[s] != "")
            printf "deb822\t%s\t%s\t%s\t%s\t%s\t%d\n", types[t], uris[u], suites[s],
              field["components"], FILENAME_, stanza
      }
      delete field; n_fields = 0; enabled = 1; stanza++
    }
    FNR == 1 { if (NR > 1) flush(); FILENAME_ = FILENAME; stanza = 1; n_fields = 0; enabled = 1
               deb822 = (FILENAME ~ /\.sources$/) }
    deb822 && /^[ \t]*#/ { next }
    deb822 && /^[ \t]*$/ { if (n_fields) flush(); next }
    deb822 && /^[ \t]/ { next }   # a continuation line (an inline key)
    deb822 {
      name = tolower($0); sub(/:.*/, "", name)
      value = $0; sub(/^[^:]*:[ \t]*/, "", value); sub(/[ \t]+$/, "", value)
      field[name] = value; n_fields++
      if (name == "enabled" && tolower(value) ~ /^(no|false|off|without|disable)$/) enabled = 0
      next
    }
    {
      line = $0; sub(/#.*/, "", line)
      if (match(line, /\[[^]]*\]/)) line = substr(line, 1, RSTART - 1) " " substr(line, RSTART + RLENGTH)
      n = split(line, w, /[ \t]+/); i = (w[1] == "") ? 2 : 1
      if ((w[i] == "deb" || w[i] == "deb-src") && n >= i + 2) {
        components = ""
        for (j = i + 3; j <= n; j++) if (w[j] != "") components = components (components == "" ? "" : " ") w[j]
        printf "line\t%s\t%s\t%s\t%s\t%s\t%d\n", w[i], w[i + 1], w[i + 2], components, FILENAME, FNR
      }
    }
    END { if (NR) flush() }
  ' "${files[@]}"
}

# The entry apt-get source needs: deb-src, suite bookworm, component main.
have_source() {
  entries | awk -F '\t' '
    $2 == "deb-src" && $4 == "bookworm" && (" " $5 " ") ~ / main / { found = 1 }
    END { exit !found }'
}
# The enabled binary entries of Debian 12's main component: bookworm, and
# its updates and security suites beside it.
binaries() {
  entries | awk -F '\t' '$2 == "deb" && $4 ~ /^bookworm(-updates|-security)?$/ &&
    (" " $5 " ") ~ / main /'
}

case $mode in
  check)
    have_source
    exit
    ;;
  mirror)
    mirrors=$(binaries | awk -F '\t' '!($4 in seen) { seen[$4] = 1; print $4, $3 }')
    grep -q '^bookworm ' <<<"$mirrors" ||
      { echo "apt-sources: apt has no enabled entry for bookworm main in $apt" >&2; exit 1; }
    echo "$mirrors"
    exit 0
    ;;
esac

have_source && exit 0
found=$(binaries)
if ! awk -F '\t' '$4 == "bookworm" { found = 1 } END { exit !found }' <<<"$found"; then
  cat >&2 <<MESSAGE
apt-sources: apt has no enabled entry for Debian 12 (bookworm) main in
$apt, so there is no mirror to take its source packages from. Add one,
for example as $apt/sources.list.d/debian.sources:

Types: deb deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

then run this again (as root).
MESSAGE
  exit 1
fi

# Prints stanza N of FILE with "Types: deb-src", comments and inline keys
# as they were.
source_stanza() { # file n
  awk -v want="$2" '
    BEGIN { stanza = 1 }
    /^[ \t]*$/ { if (seen) { stanza++; seen = 0 } next }
    !/^[ \t#]/ { seen = 1 }
    stanza == want {
      if (tolower($0) ~ /^types:/) $0 = "Types: deb-src"
      print
    }' "$1"
  echo
}

new=$(mktemp -d)
trap 'rm -rf "$new"' EXIT
# A stanza is copied whole, once, however many of its suites matched.
awk -F '\t' '$1 == "deb822" { print $6 "\t" $7 }' <<<"$found" | uniq |
  while IFS=$'\t' read -r file n; do source_stanza "$file" "$n"; done >"$new/cartable-deb-src.sources"
awk -F '\t' '$1 == "line" { print $6 "\t" $7 }' <<<"$found" | uniq |
  while IFS=$'\t' read -r file n; do
    sed -n "${n}s/^[[:space:]]*deb[[:space:]]/deb-src /p" "$file"
  done >"$new/cartable-deb-src.list"

mkdir -p "$apt/sources.list.d"
for f in "$new"/*; do
  [ -s "$f" ] || continue
  install -m 644 "$f" "$apt/sources.list.d/"
  echo "$apt/sources.list.d/${f##*/}"
done
