# Stages of a test run, for scripts that source this file. A stage is one
# command with its output in a log of its own (build/stages/NAME.log); it
# prints a line when it starts and one when it ends, with its time and what
# it counted (tests passed, failed, skipped), and if it fails, the end of its
# log. Independent lanes of stages run side by side as background jobs;
# `await` holds a lane until the stages it needs have passed. At the end,
# `stage_summary` prints one table of every stage and fails if any did.
#
#   source tools/stages.sh; stages_begin DIR
#   ( stage build cmake --build ... && stage tests ctest ... ) &
#   ( await build && stage other ... ) &
#   wait; stage_summary

stages_begin() {
    stages_dir=$1
    rm -rf "$stages_dir"
    mkdir -p "$stages_dir"
    stages_start=$(date +%s.%N)
}

stage_clock() {
    awk -v now="$(date +%s.%N)" -v start="$stages_start" \
        'BEGIN { s = now - start; printf "%02d:%02d", int(s / 60), int(s % 60) }'
}

# What a log counted: the totals of every CTest and pytest run in it, and the
# summary of the golden table's report.
stage_counts() {
    awk '
        /tests passed(, [0-9]+ tests? failed)? out of [0-9]+/ {
            total = $NF; failed = ($0 ~ /failed/) ? $4 : 0
            text = text sep total " C++ tests" (failed > 0 ? ", " failed " failed" : ""); sep = "; "
        }
        /^(=+ )?[0-9]+ (passed|failed|error|errors|skipped|deselected)[ ,]/ && / in [0-9.]+s/ {
            line = $0
            sub(/^=+ /, "", line); sub(/ in [0-9.]+s.*$/, "", line)
            gsub(/, [0-9]+ warnings?/, "", line)
            text = text sep line; sep = "; "
        }
        /^[0-9]+ entries \([0-9]+ values\)/ { text = text sep $0; sep = "; " }
        END { print text }
    ' "$1"
}

# stage NAME COMMAND...: runs COMMAND with its output in NAME's log.
stage() {
    local name=$1
    shift
    local log="$stages_dir/$name.log" start end status seconds counts
    start=$(date +%s.%N)
    printf '%s  %-22s started\n' "$(stage_clock)" "$name"
    # The processor time of everything the command ran, from the subshell's
    # `times` (its second line is the children's user and system time).
    if ( "$@" >"$log" 2>&1; status=$?; times >"$stages_dir/$name.times"; exit $status ); then
        status=passed
    else
        status=FAILED
    fi
    end=$(date +%s.%N)
    seconds=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.0f", b - a }')
    cpu=$(awk 'NR == 2 {
            total = 0
            for (i = 1; i <= 2; i++) { split($i, t, /m|s/); total += t[1] * 60 + t[2] }
            printf "%.0f", total
        }' "$stages_dir/$name.times")
    counts=$(stage_counts "$log")
    printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$name" "$status" "$start" "$seconds" "$cpu" "$counts" \
        >"$stages_dir/$name.result"
    printf '%s  %-22s %s in %s s, %s s of processor time%s\n' "$(stage_clock)" "$name" "$status" \
        "$seconds" "$cpu" "${counts:+ ($counts)}"
    if [ "$status" != passed ]; then
        echo "---- the last 60 lines of $log"
        tail -n 60 "$log" | sed "s/^/$name | /"
        echo "----"
        return 1
    fi
}

# await NAME...: waits until every named stage has ended; fails if one of
# them did not pass. A lane whose stage fails ends there, and so do the lanes
# that await it.
await() {
    local name result
    for name in "$@"; do
        until [ -e "$stages_dir/$name.result" ]; do sleep 1; done
        result=$(cut -f2 "$stages_dir/$name.result")
        if [ "$result" != passed ]; then
            printf '%s  %-22s not run: %s did not pass\n' "$(stage_clock)" "(lane)" "$name"
            return 1
        fi
    done
}

# stage_summary NAME...: the table of the named stages, in the order given;
# fails if any of them failed or never ran.
stage_summary() {
    local name status seconds cpu counts failed=0 total all_cpu=0
    total=$(awk -v now="$(date +%s.%N)" -v start="$stages_start" 'BEGIN { printf "%.1f", (now - start) / 60 }')
    minutes() { awk -v s="$1" 'BEGIN { printf "%.1f", s / 60 }'; }
    echo
    printf '%-22s %-8s %7s %9s  %s\n' stage result minutes "cpu min" counts
    for name in "$@"; do
        if [ -e "$stages_dir/$name.result" ]; then
            IFS=$'\t' read -r _ status _ seconds cpu counts <"$stages_dir/$name.result"
            printf '%-22s %-8s %7s %9s  %s\n' "$name" "$status" "$(minutes "$seconds")" "$(minutes "$cpu")" "$counts"
            all_cpu=$((all_cpu + cpu))
            [ "$status" = passed ] || failed=1
        else
            printf '%-22s %-8s %7s %9s\n' "$name" "not run" - -
            failed=1
        fi
    done
    printf '%-22s %-8s %7s %9s  %s\n' "whole run" "$([ $failed -eq 0 ] && echo passed || echo FAILED)" \
        "$total" "$(minutes "$all_cpu")" "logs in $stages_dir"
    return $failed
}
