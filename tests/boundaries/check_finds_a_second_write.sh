#!/bin/sh
# check_finds_a_second_write.sh: check_one_atomic_write.sh fails on a tree
# that renames a temporary file of its own.
set -u
here=$(dirname "$0")
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/platform/user"
cat > "$tree/platform/user/window_list.cpp" <<'CODE'
bool Save(const std::string& temp, const std::string& path) {
    // rename( in a comment is no call
    return ::rename(temp.c_str(), path.c_str()) == 0;
}
CODE
out=$(sh "$here/check_one_atomic_write.sh" "$tree")
status=$?
if [ "$status" -ne 1 ] || ! printf '%s\n' "$out" | grep -q 'window_list.cpp:3:'; then
  echo "the check let a second rename through (status $status):"; printf '%s\n' "$out"; exit 1
fi
echo "the check finds a second rename"
