# What every widget component shares: it remembers hide() and show() before
# its on-screen object exists, and hands them on when the host applies the
# skin. `instance` is None until then and again after the screen closed.


class GUIComponent(object):
    # The enigma class of the on-screen object; set by each kind.
    instance_type = None

    def __init__(self):
        self.instance = None
        self.visible = True

    def show(self):
        self.visible = True
        if self.instance is not None:
            self.instance.show()

    def hide(self):
        self.visible = False
        if self.instance is not None:
            self.instance.hide()

    # --- called by the host's skin applier and session ---
    def _create_instance(self, position, size, skin_attributes):
        self.instance = self.instance_type(position, size, skin_attributes)
        if not self.visible:
            self.instance.hide()
        self._instance_created()

    def _instance_created(self):
        pass

    def _destroy_instance(self):
        self.instance = None
