#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026-2027 Cars developers
# SPDX-License-Identifier: MIT
# Makes (once) the ordinary user the Windows tests run as when started by
# root, and prints its name: as root, Wine lets a program open a read-only
# file for writing, which Windows refuses. Set CARTABLE_WINE_USER to it.
# The user owns no home and cannot log in; it only needs to read the build
# folder and write its own Wine prefixes and /tmp.
. "$(dirname "$0")/../lib/errtrap.sh"
user=${1:-cartable-wine}
if ! id -u "$user" >/dev/null 2>&1; then
  [ "$(id -u)" -eq 0 ] || die "only root can add $user"
  useradd --system --user-group --no-create-home --home-dir /nonexistent \
    --shell /usr/sbin/nologin "$user"
fi
echo "$user"
