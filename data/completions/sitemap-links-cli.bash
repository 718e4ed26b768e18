# bash completion for sitemap-links-cli                    -*- shell-script -*-

_sitemap_links_cli() {
  local cur prev words cword split
  _init_completion -s || return

  case $prev in
    -o | --output)
      _filedir
      return
      ;;
    --format)
      COMPREPLY=($(compgen -W 'txt csv jsonl' -- "$cur"))
      return
      ;;
    --since | --include | --exclude | --max-depth | --max-size | --concurrency | --timeout | \
      --speed-limit | --max-time | --retries | --retry-wait | --user-agent)
      return
      ;;
  esac
  $split && return

  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W '-o --output --format --unique --crlf --tree --check --max-depth --max-size
      --since --require-lastmod --include --exclude --same-host --concurrency --timeout
      --speed-limit --max-time --retries --retry-wait --user-agent --insecure -q --quiet
      -h --help --version' -- "$cur"))
    [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
    return
  fi
  # An ADDRESS: a web address as typed, or a local file.
  _filedir
} &&
  complete -F _sitemap_links_cli sitemap-links-cli
