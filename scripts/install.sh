#!/usr/bin/env bash
# Installs sitemap-links for the current user, without root: the program in a
# folder of its own, ~/.local/lib/sitemap-links, where it can write url.txt
# beside itself, with the command-line front end sitemap-links-cli; launchers
# for both in ~/.local/bin; the desktop entry,
# the icons and the AppStream metainfo under ~/.local/share (XDG_DATA_HOME),
# and there too sitemap-links-cli's man page and its bash and zsh
# completions; its fish completion in ~/.config/fish (XDG_CONFIG_HOME).
# scripts/uninstall.sh removes exactly what this wrote, as listed in the
# program's folder, and keeps url.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

readonly id=net.sitemaplinks.SitemapLinks
program_dir=$HOME/.local/lib/sitemap-links
bin_dir=$HOME/.local/bin
data_home=${XDG_DATA_HOME:-$HOME/.local/share}
config_home=${XDG_CONFIG_HOME:-$HOME/.config}
manifest=$program_dir/installed-files

scripts/setup.sh
build build-install -DCMAKE_BUILD_TYPE=Release -DSL_BUILD_TESTS=OFF -DSL_BUILD_BENCH=OFF \
  -- sitemap-links sitemap-links-cli

installed=()
created=()
# make_dir DIR: makes DIR and notes each folder that did not exist before.
make_dir() {
  local dir=$1 missing=()
  while [[ ! -d $dir ]]; do
    missing=("$dir" "${missing[@]}")
    dir=$(dirname "$dir")
  done
  if ((${#missing[@]})); then
    mkdir -p "$1"
    created+=("${missing[@]}")
  fi
}
# put SOURCE DESTINATION MODE: copies through a temporary name, so that a
# running copy of the program is never overwritten in place.
put() {
  make_dir "$(dirname "$2")"
  install -m "$3" "$1" "$2.new"
  mv -f "$2.new" "$2"
  installed+=("$2")
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

make_dir "$bin_dir"
for program in sitemap-links sitemap-links-cli; do
  put "build-install/$program" "$program_dir/$program" 755
  ln -sfn "$program_dir/$program" "$bin_dir/$program"
  installed+=("$bin_dir/$program")
done

sed "s|@LAUNCHER@|$bin_dir/sitemap-links|" data/$id.desktop.in >"$work/$id.desktop"
put "$work/$id.desktop" "$data_home/applications/$id.desktop" 644
put data/$id.metainfo.xml "$data_home/metainfo/$id.metainfo.xml" 644

# man finds ~/.local/share/man through ~/.local/bin on the PATH; bash loads
# completions from its folder on demand; zsh reads the folder once it is in
# fpath; fish reads its folder at start.
put data/sitemap-links-cli.1 "$data_home/man/man1/sitemap-links-cli.1" 644
put data/completions/sitemap-links-cli.bash \
  "$data_home/bash-completion/completions/sitemap-links-cli" 644
zsh_functions=$data_home/zsh/site-functions
put data/completions/_sitemap-links-cli "$zsh_functions/_sitemap-links-cli" 644
put data/completions/sitemap-links-cli.fish \
  "$config_home/fish/completions/sitemap-links-cli.fish" 644

icons=$data_home/icons/hicolor
put data/icons/sitemap-links.svg "$icons/scalable/apps/$id.svg" 644
for size in 16 24 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" data/icons/sitemap-links.svg -o "$work/$size.png"
  put "$work/$size.png" "$icons/${size}x${size}/apps/$id.png" 644
done

# Files first, then the folders this run made, deepest last. An earlier
# installation's list is kept for what this run found already there.
{
  printf 'file %s\n' "${installed[@]}"
  if ((${#created[@]})); then printf 'folder %s\n' "${created[@]}"; fi
  if [[ -f $manifest ]]; then grep '^folder ' "$manifest" || true; fi
} | awk '!seen[$0]++' >"$manifest.new"
mv -f "$manifest.new" "$manifest"

# An icon cache that exists must learn of the new icons; without one the
# desktop reads the folders themselves. Menus watch their folder.
if [[ -f $icons/icon-theme.cache ]] && command -v gtk-update-icon-cache >/dev/null; then
  gtk-update-icon-cache -q -t -f "$icons" 2>/dev/null || true
fi

echo "installed: $program_dir/sitemap-links (url.txt is written beside it)"
echo "launchers: $bin_dir/sitemap-links, $bin_dir/sitemap-links-cli"
echo "manual: man sitemap-links-cli; completions for bash, zsh and fish"
case ":$PATH:" in
  *":$bin_dir:"*) ;;
  *) echo "note: $bin_dir is not on your PATH" ;;
esac
if command -v zsh >/dev/null; then
  echo "note: zsh completes sitemap-links-cli once ~/.zshrc has fpath+=($zsh_functions)" \
    "before compinit"
fi
