# Shared by the benchmark scripts; sourced, never run.

# Runs the command and prints its wall time in seconds.
seconds() { local start end; start=$(date +%s.%N); "$@"; end=$(date +%s.%N); echo "$end - $start" | bc; }
# The median of the numbers on standard input, one a line.
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# Runs the command, its output thrown away, and prints its CPU time (user + sys) and its wall
# time in seconds, to the microsecond: /usr/bin/time's grain of 10 ms is most of a short run.
# Only the command's own time counts, not what the interpreter's start may have run before it.
cpu_and_wall() {
    python3 -c '
import resource, subprocess, sys, time
def cpu():
    used = resource.getrusage(resource.RUSAGE_CHILDREN)
    return used.ru_utime + used.ru_stime
before = cpu()
start = time.perf_counter()
subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
wall = time.perf_counter() - start
print(f"{cpu() - before:.4f} {wall:.4f}")' "$@"
}
