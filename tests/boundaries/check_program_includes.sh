#!/bin/sh
# check_program_includes.sh SOURCE_DIR: the program's folders include only
# their own headers, the Windows-shaped platform headers and the imaging
# library's import header.
set -u
cd "$1" || exit 1
allowed='^(app|actions|view|print|settings|resources|imaging)/|^(kernel/kernel|user/user|gdi/gdi|shell/shell|commdlg/commdlg|help/help|owl/owl|startup/winmain)\.h$|^wintypes\.h$'
bad=$(grep -rhoE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]+"' app actions view print settings resources imaging \
      | sed -E 's/.*"([^"]+)".*/\1/' | grep -vE "$allowed" | grep '/' | sort -u)
if [ -n "$bad" ]; then
  echo "the program includes what it may not:"
  echo "$bad"
  for h in $bad; do grep -rln "\"$h\"" app actions view print settings resources imaging; done
  exit 1
fi
echo "the program includes only the public headers"
