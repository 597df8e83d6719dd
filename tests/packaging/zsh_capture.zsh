# zsh -f zsh_capture.zsh FPATH_DIR LINE
# Prints, one a line, the matches zsh's completion system finds for LINE
# typed at an interactive zsh (run in a pseudo-terminal) followed by Tab.
zmodload zsh/zpty
zpty z zsh -f -i
zpty -w z 'PROMPT='
zpty -w z "fpath=(${(q)1} \$fpath); autoload -U compinit; compinit -u -D"
zpty -w z "bindkey '^I' complete-word"
# The markers are written split, so that the echo of these lines never matches.
zpty -w z 'kv-end () { print -r -- KV""-END }'
zpty -w z 'comppostfuncs=( kv-end exit )'
zpty -w z "zstyle ':completion:*' insert-tab false"
# Each match is added as usual and also printed.
zpty -w z 'compadd () {
  [[ ${@[1,(i)(-|--)]} == *-(O|A|D)\ * ]] && { builtin compadd "$@"; return $? }
  typeset -a hits
  builtin compadd -A hits "$@"; builtin compadd "$@"
  local i; for i in $hits; do print -r -- "KV""-MATCH $i"; done
}'
zpty -w z "$2"$'\t'
zpty -r z all '*KV-END*'
print -r -- "$all" | tr -d '\r' | sed -n 's/.*KV-MATCH //p'
zpty -d z
