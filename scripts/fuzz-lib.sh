# Shared by scripts/fuzz and scripts/test: building the fuzz targets and running them time-boxed.
fuzz_build="$root/build/fuzz"

# Only the fuzz targets and what they link are built: the editor's libraries are built against
# libstdc++ and do not link with libc++ code.
build_fuzzers() {
  local args="-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVEL_FUZZ=ON"
  if [[ ! -f "$fuzz_build/build.ninja" || "$(cat "$fuzz_build/.korvel-args" 2>/dev/null)" != "$args" ]]; then
    CC=clang-16 CXX=clang++-16 cmake -S "$root" -B "$fuzz_build" -G Ninja $args >/dev/null
    echo "$args" > "$fuzz_build/.korvel-args"
  fi
  cmake --build "$fuzz_build" -j "$jobs" --target fuzz_targets
}

# run_fuzzers SECONDS: every target for SECONDS, all at once (one process each, fewer targets
# than cores), then one line per target with its executions.
run_fuzzers() {
  local seconds="$1" failed=0 target name log execs
  local -A pids=()
  mkdir -p "$fuzz_build/findings"
  for target in "$fuzz_build"/fuzz/fuzz_*; do
    name="${target##*/fuzz_}"
    mkdir -p "$fuzz_build/corpus/$name"
    # -timeout and -rss_limit_mb turn hangs and runaway memory into findings; leaks are findings too.
    ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
      "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$fuzz_build/findings/$name-" "$fuzz_build/corpus/$name" "$root/fuzz/corpus/$name" \
      >"$fuzz_build/findings/$name.log" 2>&1 &
    pids[$name]=$!
  done
  for name in $(printf '%s\n' "${!pids[@]}" | sort); do
    log="$fuzz_build/findings/$name.log"
    if wait "${pids[$name]}"; then
      execs="$(grep -m1 '^stat::number_of_executed_units' "$log" | awk '{print $2}')"
      printf '%-14s %12s executions in %ss\n' "$name" "${execs:-?}" "$seconds"
    else
      echo "fuzz: $name found a fault; see $log" >&2
      grep -E 'ERROR|SUMMARY|fuzz finding|runtime error' "$log" | head -5 >&2 || true
      failed=1
    fi
  done
  return "$failed"
}
