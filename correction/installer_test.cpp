// Installer tests on a real file system in a temp root.
