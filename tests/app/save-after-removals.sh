#!/bin/sh
# A session that removes the chest's key and then saves slot 1; the inspector
# must call the slot sound. Usage: save-after-removals.sh SKOLVARAN SKOLVARAN_SAVE DATA_DIR
set -e
game=$1
tool=$2
dir=$3
rm -rf "$dir"
mkdir -p "$dir"
key=$(printf 'new-game\nlist LockedContainerObj\n' | "$game" --headless --scene scenes/valley --script - --data-dir "$dir" 2>/dev/null |
    sed -n 's/.*"_keyId":\([0-9][0-9]*\).*/\1/p' | head -n 1)
test -n "$key"
printf 'new-game\nremove %s\nsave 1\n' "$key" | "$game" --headless --scene scenes/valley --script - --data-dir "$dir" 2>/dev/null
"$tool" check "$dir"/SkolvaranSaveFile_1_v*
