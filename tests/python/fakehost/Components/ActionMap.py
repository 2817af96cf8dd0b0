# Key bindings of a screen. The host delivers an action to the action maps of
# the screen on top, lower priority numbers first; the first map that has the
# action in one of its contexts gets it. A callable that returns nothing has
# handled it; one that returns a false value passes it on.


class ActionMap(object):
    def __init__(self, contexts=None, actions=None, prio=0):
        self.contexts = list(contexts or [])
        self.actions = dict(actions or {})
        self.prio = prio
        self.enabled = True

    def setEnabled(self, enabled):
        self.enabled = enabled

    def action(self, context, action):
        """Returns whether the action was handled."""
        if context not in self.contexts or action not in self.actions:
            return False
        result = self.actions[action]()
        if result is not None:
            return bool(result)
        return True
