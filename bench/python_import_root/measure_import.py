# Runs inside the isolated root: boots the fake host (its own modules loaded,
# as on a receiver), then imports Plugins.Extensions.<NAME>.plugin and calls
# Plugins(path=...), timing that and reading the resident memory it added.
# With "symlinks" after the name, then times one call of the module's
# symlinks(), the periodic correction as the user interface's thread runs it
# (on a root an earlier run made right, it finds everything right).
# Writes {"ms": ..., "rss_kb": ..., "symlinks_ms": ..., "symlinks_cpu_ms": ...}
# to /result.json (the last: the thread's processor time, which a busy machine
# disturbs less than the wall time). Valid Python 2.7 and 3.
import gc
import json
import sys
import time

sys.path.insert(0, "/usr/lib/enigma2/python")

# 2.7 has no perf_counter; its time.time is the clock with the finest steps.
_clock = getattr(time, "perf_counter", time.time)
# 2.7 has no thread_time; its time.clock is the process's processor time.
_cpu_clock = getattr(time, "thread_time", None) or time.clock


def resident_kb():
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise RuntimeError("no VmRSS in /proc/self/status")


def main(name, also_symlinks):
    from Host.boot import FakeHost
    import Components.ActionMap  # noqa: F401
    import Components.Label  # noqa: F401
    import Components.Pixmap  # noqa: F401
    import Screens.MessageBox  # noqa: F401
    FakeHost()
    gc.collect()
    before_kb = resident_kb()
    start = _clock()
    module = __import__("Plugins.Extensions.%s.plugin" % name, fromlist=["Plugins"])
    descriptors = module.Plugins(path="/usr/lib/enigma2/python/Plugins/Extensions/" + name)
    elapsed = _clock() - start
    added_kb = resident_kb() - before_kb
    if len(descriptors) < 2:
        raise RuntimeError("Plugins() gave %r" % (descriptors,))
    measured = {"ms": elapsed * 1000.0, "rss_kb": added_kb}
    if also_symlinks:
        start, start_cpu = _clock(), _cpu_clock()
        module.symlinks()
        measured["symlinks_ms"] = (_clock() - start) * 1000.0
        measured["symlinks_cpu_ms"] = (_cpu_clock() - start_cpu) * 1000.0
    with open("/result.json", "w") as result:
        json.dump(measured, result)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2:] == ["symlinks"])
