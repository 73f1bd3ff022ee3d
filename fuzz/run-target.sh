#!/bin/sh
# One fuzz target (make fuzz-run): run-target.sh NAME SECONDS RUNS. Seeds are the
# kept inputs of the target (tests/data/fuzz/NAME; the save and NRBF targets keep theirs
# beside their test files) and the shipped content the target reads, cut small; the
# executions and any finding are printed at the end from libFuzzer's own report.
set -eu
name=$1 seconds=$2 runs=$3
root=$(cd "$(dirname "$0")/.." && pwd)
corpus=$root/build-fuzz/corpus/$name findings=$root/build-fuzz/findings/$name
mkdir -p "$corpus" "$findings"
seeds="$root/tests/data/fuzz/$name"
case $name in
  settings) extra="$root/content/GameSettings.json" ;;
  nrbf) extra="$root/tests/data/nrbf/*.bin" seeds="$root/tests/data/nrbf/regressions" ;;
  save_read) extra="$root/tests/data/saves/*.sav" seeds="$root/tests/data/saves/regressions" ;;
  save_json) extra="$root/tests/data/saves/*.json" seeds="$root/tests/data/saves/regressions" ;;
  *) extra= ;;
esac
for f in $extra; do cp "$f" "$corpus/seed-$(basename "$f")"; done
# Whole language tables are tens of kilobytes; slices of ten texts of each shipped one
# (both scripts, markup, numbers) reach the same code at a fraction of the cost per input.
if [ "$name" = localization ]; then
  for lang in English Russian; do
    python3 -c 'import json,sys; d=list(json.load(open(sys.argv[1])).items())
for i in range(0, 80, 10): open(sys.argv[2] + "-" + str(i) + ".json", "w").write(json.dumps(dict(d[i:i + 10]), ensure_ascii=False))' \
      "$root/content/localization/$lang.json" "$corpus/seed-$lang"
  done
  cp "$root/content/localization/languages.json" "$corpus/seed-languages.json"
fi
# Preferences: a file as the game writes one, with each kind of value.
[ "$name" = prefs ] && printf '{\n "prefs": {\n  "MusicVolume": {\n   "float": 0.75\n  },\n  "Quality": {\n   "int": 3\n  },\n  "Language": {\n   "string": "Russian"\n  }\n },\n "version": 1\n}\n' >"$corpus/seed-prefs.json"
# Scenes: each node of the shipped scenes and each template on its own (see the script).
[ "$name" = scene ] && python3 "$root/fuzz/seeds/scene_seeds.py" "$root/content" "$corpus" 8192 >/dev/null
# Saves: the reference worlds cut to a few records (files built with the save inspector).
[ "$name" = save_json ] && python3 "$root/fuzz/seeds/save_seeds.py" "$root/tests/data/saves" "$corpus" json
[ "$name" = save_read ] && python3 "$root/fuzz/seeds/save_seeds.py" "$root/tests/data/saves" "$corpus" sav \
  "$root/build-fuzz/skolvaran-save"
# The catalogue and the dialogs likewise: a few entries of each list per seed.
case $name in catalogue|dialogs) python3 "$root/fuzz/seeds/content_seeds.py" "$name" "$root/content" "$corpus" ;; esac
# The scene and command targets keep a world across inputs, so the heap differs after an
# input by design: libFuzzer's leak check would re-run and scan nearly every one.
leaks=
case $name in scene|commands) leaks=-detect_leaks=0 ;; esac
dict=
[ -f "$root/fuzz/$name.dict" ] && dict="-dict=$root/fuzz/$name.dict"
case $name in save_read|save_json) dict="-dict=$root/fuzz/save.dict" ;; esac
maxlen=65536
[ "$name" = commands ] && maxlen=2048
[ "$name" = quests ] && maxlen=8192
[ "$name" = localization ] && maxlen=4096
[ "$name" = catalogue ] && maxlen=4096
[ "$name" = dialogs ] && maxlen=4096
[ "$name" = settings ] && maxlen=4096
[ "$name" = scene ] && maxlen=8192
# Several processes may share one corpus folder; each picks up what the others found every
# 30 s rather than listing (and stat-ing) a folder of ten thousand files every second. The
# allocation and free stacks an error report shows are cut to ten frames: the report's own
# stack is whole, and unwinding thirty frames on every allocation and free took up to a
# tenth of the scene target's time.
export ASAN_OPTIONS="malloc_context_size=10${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
"$root/build-fuzz/fuzz/${name}_fuzz" $dict $leaks -max_len=$maxlen -rss_limit_mb=2048 -timeout=20 -reload=30 \
  -max_total_time="$seconds" -runs="$runs" -print_final_stats=1 -artifact_prefix="$findings/" \
  "$corpus" "$seeds" >"$root/build-fuzz/$name.log" 2>&1 || true
execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$root/build-fuzz/$name.log" | grep -o '[0-9]*$' || echo '?')
found=$(ls "$findings" | wc -l)
echo "$name: $execs executions, $found findings (log: build-fuzz/$name.log)"
