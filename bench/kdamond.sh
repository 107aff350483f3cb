# shellcheck shell=bash
# Sourced by the benchmarks. A running kernel access monitor (kdamond: DAMON, set up by the machine's owner)
# samples and clears accessed bits on its own. On this kind of virtual machine the next touch of such memory
# traps (bench/clear_refs_cost.sh measures it for one program), so every program and its display server pay
# more for the same work while one runs (idle figures here came out 1.2 to 3.7 times as high): beside one, a
# figure is partly the machine's own.
#
# kdamond_check WHAT: says for each running monitor that it runs; with KDAMOND=pause it stops it instead for
# WHAT, and kdamond_resume (call it from the script's exit trap) starts it again with its settings. A script
# killed outright cannot: then `echo on > /sys/kernel/mm/damon/admin/kdamonds/N/state`.
PAUSED_KDAMONDS=()

kdamond_check() {
    local d
    for d in /sys/kernel/mm/damon/admin/kdamonds/[0-9]*; do
        [ -e "$d/state" ] || continue
        if [ ! -r "$d/state" ]; then
            [ "${KDAMOND:-}" = pause ] && echo "kernel access monitor $(basename "$d"): not paused (root only)"
            continue
        fi
        [ "$(cat "$d/state" 2>/dev/null)" = on ] || continue
        if [ "${KDAMOND:-}" != pause ]; then
            echo "kernel access monitor $(basename "$d") is running: it slows programs on its own (KDAMOND=pause)"
        elif echo off >"$d/state" 2>/dev/null; then
            PAUSED_KDAMONDS+=("$d")
            echo "kernel access monitor $(basename "$d") paused for $1"
        else
            echo "kernel access monitor $(basename "$d") is running: it could not be paused (root only)"
        fi
    done
}

kdamond_resume() {
    local d
    for d in "${PAUSED_KDAMONDS[@]:-}"; do
        if [ -n "$d" ]; then echo on >"$d/state" 2>/dev/null || true; fi
    done
    PAUSED_KDAMONDS=()
}
