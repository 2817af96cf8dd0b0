# Runs inside the isolated root: `run_in_root.py NAME` runs one scenario,
# `run_in_root.py --list` lists them. The result goes to /result.json, never
# to standard output: descriptor 1 must stay empty, so that anything written
# there behind Python's back shows.
import json
import os
import sys
import traceback

sys.path.insert(0, "/usr/lib/enigma2/python")

import registry  # noqa: E402

RESULT = "/result.json"


def _write(result):
    with open(RESULT, "w") as file:
        json.dump(result, file)


def main(argument):
    import bridge_scenarios  # noqa: F401
    import harness_self_tests  # noqa: F401
    import package_init_scenarios  # noqa: F401
    import plugin_import_errors  # noqa: F401
    import plugin_scenarios  # noqa: F401
    import lifetime_scenarios  # noqa: F401
    import screen_scenarios  # noqa: F401
    if argument == "--list":
        _write({"scenarios": [{"name": s.name, "needs_module": s.needs_module, "doc": s.doc}
                              for s in registry.SCENARIOS.values()]})
        return 0
    scenario = registry.SCENARIOS[argument]
    result = {"name": argument, "python": "%d.%d.%d" % sys.version_info[:3],
              "family": os.environ.get("FAKEHOST_FAMILY", "A")}
    try:
        scenario.function()
    except registry.Skip as skip:
        result.update(status="skipped", message=str(skip))
    except Exception:
        result.update(status="failed", message=traceback.format_exc())
    else:
        result.update(status="passed")
    _write(result)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
