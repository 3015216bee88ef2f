#!/usr/bin/env bash
# Fails when a file under src/ includes a header of a higher folder.
# The folders from the bottom up; a folder may include its own headers and any lower folder's.
set -euo pipefail
cd "$(dirname "$0")/../src"

ORDER=(core platform persist input sound render/gl anim track physics ai net render race level ui shell)

rank_of() {
  local path=$1 best=-1 best_len=0 i
  for i in "${!ORDER[@]}"; do
    local d=${ORDER[$i]}
    if [[ $path == "$d/"* && ${#d} -gt $best_len ]]; then best=$i; best_len=${#d}; fi
  done
  echo "$best"
}

status=0
while IFS= read -r file; do
  from=$(rank_of "$file")
  if [ "$from" -lt 0 ]; then
    [ "$file" = main.cpp ] && continue
    echo "$file: not in a known folder"; status=1; continue
  fi
  while IFS= read -r line; do
    header=${line#*\"}; header=${header%%\"*}
    to=$(rank_of "$header")
    if [ "$to" -lt 0 ]; then
      echo "$file: includes \"$header\", which is not in a known folder"; status=1
    elif [ "$to" -gt "$from" ]; then
      echo "$file: includes \"$header\" from the higher folder ${ORDER[$to]}/"; status=1
    fi
  done < <(grep -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true)
done < <(find . -name '*.cpp' -o -name '*.h' | sed 's|^\./||' | LC_ALL=C sort)
exit $status
