#!/usr/bin/python3
"""The symbol policy check refuses what it must, on small native fixtures.

usage: checker_test.py FIXTURE_FOLDER   (the fixtures' .so files, built by CMake)
"""

import os
import subprocess
import sys
import unittest

CHECKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "symbol_policy.py")
FIXTURES = ""


def run(*args):
    """Exit status and output of the checker on fixtures named in args."""
    argv = [a if a.startswith("--") else os.path.join(FIXTURES, a) for a in args]
    result = subprocess.run([sys.executable, CHECKER, *argv], capture_output=True, text=True)
    return result.returncode, result.stdout + result.stderr


class SymbolPolicy(unittest.TestCase):
    def test_table(self):
        # (arguments, exit status, texts each on some output line)
        cases = [
            (["--module", "good_module.so"], 0, ["ok   ", "good_module.so: highest GLIBC_2.2.5", "NEEDED libc.so.6, libm.so.6"]),
            (["good_module.so"], 0, ["ok   "]),
            (["--module", "two_exports.so"], 1,
             ["exports 2 symbol(s) (PyInit_two_exports, fixture_helper); a module exports exactly PyInit_two_exports"]),
            (["--module", "wrong_init.so"], 1,
             ["exports 1 symbol(s) (PyInit_other); a module exports exactly PyInit_wrong_init"]),
            (["--module27", "good_module27.so"], 0, ["ok   ", "good_module27.so: highest GLIBC_"]),
            # A 2.7 module's init function is init<name>, not PyInit_<name>.
            (["--module27", "good_module.so"], 1,
             ["exports 1 symbol(s) (PyInit_good_module); a module exports exactly initgood_module"]),
            (["--module", "good_module27.so"], 1, ["a module exports exactly PyInit_good_module27"]),
            (["--module27", "needs_pyunicode.so"], 1,
             ["PyUnicodeUCS4_FromStringAndSize: a 2.7 module may use no PyUnicode symbol"]),
            (["needs_arc4random.so"], 1,
             ["arc4random@GLIBC_2.36 from libc.so.6: arc4random is forbidden",
              "arc4random@GLIBC_2.36 from libc.so.6: needs glibc 2.36, above the floor 2.17"]),
            (["needs_single_threaded.so"], 1,
             ["__libc_single_threaded@GLIBC_2.32 from libc.so.6: __libc_single_threaded is forbidden",
              "__libc_single_threaded@GLIBC_2.32 from libc.so.6: needs glibc 2.32, above the floor 2.17"]),
            # What a kernel call through the C library's newer wrappers costs.
            (["needs_statx.so"], 1,
             ["statx@GLIBC_2.28 from libc.so.6: needs glibc 2.28, above the floor 2.17",
              "getrandom@GLIBC_2.25 from libc.so.6: needs glibc 2.25, above the floor 2.17"]),
            (["needs_libstdcxx.so"], 1,
             ["NEEDED libstdc++.so.6: only libc.so.6, libm.so.6 and the dynamic loader may be loaded",
              "NEEDED libgcc_s.so.1: only",
              "from libstdc++.so.6: version GLIBCXX_3.4",
              "_Unwind_Resume@GCC_3.0 from libgcc_s.so.1: version GCC_3.0 is not a GLIBC_ version"]),
            # One bad file fails the run; the good one is still reported.
            (["good_module.so", "needs_arc4random.so"], 1, ["ok   ", "FAIL "]),
            ([os.path.abspath(__file__)], 1, ["cannot read it as an ELF file"]),
        ]
        for args, status, texts in cases:
            with self.subTest(args=args):
                got_status, output = run(*args)
                self.assertEqual(got_status, status, output)
                for text in texts:
                    self.assertIn(text, output)

    def test_every_failure_line_names_the_file(self):
        _, output = run("needs_libstdcxx.so", "needs_arc4random.so")
        for line in output.splitlines():
            self.assertRegex(line, r"^FAIL .*/needs_(libstdcxx|arc4random)\.so: ")

    def test_no_file_is_a_usage_error(self):
        status, output = run()
        self.assertEqual(status, 2, output)


if __name__ == "__main__":
    FIXTURES = sys.argv.pop(1)
    unittest.main()
