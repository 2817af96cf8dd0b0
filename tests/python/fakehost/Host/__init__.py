# The fake host's own machinery: the main loop on a virtual clock, the
# session, the skins, the plug-in loader and what it records. The modules a
# plug-in imports (enigma, Components, Screens, Plugins) sit beside this
# package, as in the receiver's Python tree.
