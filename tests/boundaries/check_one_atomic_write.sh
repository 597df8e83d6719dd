#!/bin/sh
# check_one_atomic_write.sh SOURCE_DIR: a file reaches its name only through
# base/atomic_file.h (temporary file, flush, rename, folder flush). A rename
# or a link anywhere else in the product's sources is a second such
# sequence, or the start of one. A rename that is not of a temporary file
# (a user's own file renamed at their request) would be listed in allowed.
set -u
cd "$1" || exit 1
one=platform/base/atomic_file.cpp
allowed=''
calls=$(grep -rnE --include='*.cpp' --include='*.h' \
          '(^|[^A-Za-z0-9_])(std::|::)?(rename|renameat2?|link|linkat)[[:space:]]*\(' \
          app actions view print settings resources imaging imagelib platform 2>/dev/null \
        | grep -vE '^[^:]+:[0-9]+:[[:space:]]*//' | grep -v "^$one:")
if [ -n "$allowed" ]; then calls=$(printf '%s\n' "$calls" | grep -vE "$allowed"); fi
if [ -n "$calls" ]; then
  echo "a rename outside $one: write the file through kv::atomic instead"
  printf '%s\n' "$calls"
  exit 1
fi
echo "every file reaches its name through $one"
