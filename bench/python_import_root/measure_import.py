# Runs inside the isolated root: boots the fake host (its own modules loaded,
# as on a receiver), then imports Plugins.Extensions.<NAME>.plugin and calls
# Plugins(path=...), timing that and reading the resident memory it added.
# Writes {"ms": ..., "rss_kb": ...} to /result.json. Valid Python 2.7 and 3.
import gc
import json
import sys
import time

sys.path.insert(0, "/usr/lib/enigma2/python")

# 2.7 has no perf_counter; its time.time is the clock with the finest steps.
_clock = getattr(time, "perf_counter", time.time)


def resident_kb():
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise RuntimeError("no VmRSS in /proc/self/status")


def main(name):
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
    with open("/result.json", "w") as result:
        json.dump({"ms": elapsed * 1000.0, "rss_kb": added_kb}, result)


if __name__ == "__main__":
    main(sys.argv[1])
