
# The completion itself, the same whatever the tables hold: cli/completion.bash,
# which mirelo_completion writes after the data above. Plain bash (compgen,
# compopt, mapfile), needing none of the bash-completion package's helpers.
# Options end at "--", and at the first operand of a command that passes
# the rest to another program; after that, only files are offered.

# words and cword: COMP_WORDS up to the cursor, with what COMP_WORDBREAKS
# split off a word joined back to it (--trace=FILE, C:\dir), as the
# tool's parser sees the words; the current one ends at the cursor.
_mirelo_words() {
  local line=${COMP_LINE:0:COMP_POINT} lead word i
  words=()
  for ((i = 0; i <= COMP_CWORD; i++)); do
    lead=${line%%[![:space:]]*}
    line=${line#"$lead"}
    if ((i == COMP_CWORD)); then
      word=$line
    else
      word=${COMP_WORDS[i]}
      line=${line#"$word"}
    fi
    if ((i > 0)) && [[ -z $lead && (${words[-1]} == *[=:] || $word == [=:]*) ]]; then
      words[-1]+=$word
    else
      words+=("$word")
    fi
  done
  cword=$((${#words[@]} - 1))
}

# kind: what the value of the option $1 is (file, dir or text) when it
# takes one; with $2 = attached, also a value that only --NAME=VALUE gives.
_mirelo_value() {
  local option
  kind=
  for option in "${options[@]}"; do
    if [[ $option == "$1="* || ($2 == attached && $option == "$1[="*) ]]; then
      kind=${option#*=}
      kind=${kind%]}
      return 0
    fi
  done
  return 1
}

# word, as the shell will take it: without its opening quote, or without
# the backslashes that escape its characters.
_mirelo_dequote() {
  local plain= i
  case $word in
    \'* | \"*)
      word=${word:1}
      return
      ;;
  esac
  for ((i = 0; i < ${#word}; i++)); do
    [[ ${word:i:1} == \\ ]] && ((i++))
    plain+=${word:i:1}
  done
  word=$plain
}

# COMPREPLY: the candidates $3... each after the prefix $2 (an option and
# its "="), less what the shell keeps of the current word $1: readline
# replaces only what follows the last of its word breaks.
_mirelo_reply() {
  local cur=$1 prefix=$2 breaks=${COMP_WORDBREAKS//[^=:]/} keep= candidate
  shift 2
  [[ -n $breaks ]] && keep=${cur%"${cur##*[$breaks]}"}
  for candidate; do
    candidate=$prefix$candidate
    COMPREPLY+=("${candidate#"$keep"}")
  done
}

# The files (kind file) or folders (kind dir) that begin with $3, after the
# prefix $2 of the current word $1; nothing for a value of kind text.
_mirelo_files() {
  local word=$3 found=()
  _mirelo_dequote
  case $4 in
    file) mapfile -t found < <(compgen -f -- "$word") ;;
    dir) mapfile -t found < <(compgen -d -- "$word") ;;
    *) return 0 ;;
  esac
  # readline quotes what it inserts, and ends a folder with "/".
  compopt -o filenames 2>/dev/null
  _mirelo_reply "$1" "$2" "${found[@]}"
}

_mirelo() {
  local words cword options=() operands passes_on kind
  COMPREPLY=()
  _mirelo_words
  local cur=${words[cword]}
  if ((cword == 1)); then
    if [[ $cur == -* ]]; then
      _mirelo_reply "$cur" "" $(compgen -W "${_mirelo_top[*]}" -- "$cur")
    else
      _mirelo_reply "$cur" "" $(compgen -W "${_mirelo_commands[*]} $_mirelo_help" -- "$cur")
    fi
    return 0
  fi
  if [[ ${words[1]} == "$_mirelo_help" ]]; then
    ((cword == 2)) && _mirelo_reply "$cur" "" $(compgen -W "${_mirelo_commands[*]}" -- "$cur")
    return 0
  fi
  _mirelo_command "${words[1]}" || return 0

  # The words before the current one: options, their values and operands.
  local i k word value= ended=0 seen=0
  for ((i = 2; i < cword; i++)); do
    word=${words[i]}
    if [[ -n $value ]]; then
      value=
    elif ((ended)) || [[ $word != -?* ]]; then
      seen=$((seen + 1))
      ((passes_on)) && ended=1
    elif [[ $word == -- ]]; then
      ended=1
    elif [[ $word == --* ]]; then
      [[ $word != *=* ]] && _mirelo_value "$word" && value=$kind
    else
      # Short options together: the first that takes a value takes the
      # rest of the word, or the next word when nothing is left.
      for ((k = 1; k < ${#word}; k++)); do
        if _mirelo_value "-${word:k:1}"; then
          ((k == ${#word} - 1)) && value=$kind
          break
        fi
      done
    fi
  done

  if [[ -n $value ]]; then
    _mirelo_files "$cur" "" "$cur" "$value"
  elif ((!ended)) && [[ $cur == --*=* ]]; then
    _mirelo_value "${cur%%=*}" attached && _mirelo_files "$cur" "${cur%%=*}=" "${cur#*=}" "$kind"
  elif ((!ended)) && [[ $cur == -* ]]; then
    local names=() option
    for option in "${options[@]}"; do
      option=${option%%=*}
      names+=("${option%%\[*}")
    done
    _mirelo_reply "$cur" "" $(compgen -W "${names[*]}" -- "$cur")
  elif ((ended && passes_on && seen)); then
    _mirelo_files "$cur" "" "$cur" file
  else
    _mirelo_files "$cur" "" "$cur" "$operands"
  fi
  return 0
}

complete -F _mirelo mirelo
