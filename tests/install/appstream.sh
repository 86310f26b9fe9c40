#!/usr/bin/env bash
# The AppStream metadata validated with appstreamcli (Debian package appstream); skipped
# (status 77) where the tool is not installed.
set -euo pipefail
command -v appstreamcli >/dev/null || { echo "appstreamcli not installed"; exit 77; }
appstreamcli validate --no-net --pedantic "$1"
