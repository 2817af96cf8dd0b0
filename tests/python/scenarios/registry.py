# Scenarios register here by name; each runs in its own process inside its
# own isolated root.
SCENARIOS = {}


class Skip(Exception):
    pass


class Scenario(object):
    def __init__(self, name, function, needs_module, doc):
        self.name = name
        self.function = function
        self.needs_module = needs_module
        self.doc = doc


def scenario(needs_module=False):
    """Registers the decorated function under its name. needs_module: the
    scenario drives the compiled module, and is skipped while it is not
    built."""
    def register(function):
        add(function.__name__, function, needs_module)
        return function
    return register


def add(name, function, needs_module=False, doc=None):
    if name in SCENARIOS:
        raise ValueError("two scenarios named %s" % name)
    SCENARIOS[name] = Scenario(name, function, needs_module,
                               (doc or function.__doc__ or "").strip())
