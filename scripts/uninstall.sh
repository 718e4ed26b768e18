#!/usr/bin/env bash
# Removes what scripts/install.sh installed for the current user: every file
# it listed, then the folders it leaves empty. url.txt, the user's own data,
# stays in ~/.local/lib/sitemap-links.
set -euo pipefail

program_dir=$HOME/.local/lib/sitemap-links
manifest=$program_dir/installed-files

if [[ ! -f $manifest ]]; then
  echo "uninstall: sitemap-links is not installed for ${USER:-$(id -un)} (no $manifest)"
  exit 0
fi

while read -r kind path; do
  if [[ $kind == file ]]; then rm -f -- "$path"; fi
done <"$manifest"
# The folders the installation made, deepest first, where nothing else is.
grep '^folder ' "$manifest" | cut -d' ' -f2- |
  awk '{ print gsub("/", "/"), $0 }' | sort -rn | cut -d' ' -f2- |
  while IFS= read -r folder; do rmdir -- "$folder" 2>/dev/null || true; done
rm -f -- "$manifest"
rmdir -- "$program_dir" 2>/dev/null || true
icons=${XDG_DATA_HOME:-$HOME/.local/share}/icons/hicolor
if [[ -f $icons/icon-theme.cache ]] && command -v gtk-update-icon-cache >/dev/null; then
  gtk-update-icon-cache -q -t -f "$icons" 2>/dev/null || true
fi

if [[ -f $program_dir/url.txt ]]; then
  echo "uninstalled; kept $program_dir/url.txt"
else
  echo "uninstalled"
fi
