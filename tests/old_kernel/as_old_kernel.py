#!/usr/bin/python3
"""Runs a command as on an old kernel: the system calls Linux 3.2 lacks
answer ENOSYS, for it and everything it starts.

usage: as_old_kernel.py [--list] [--] COMMAND [ARG...]

A seccomp filter (Debian's python3-seccomp, over libseccomp) is installed in
this process, then COMMAND replaces it; the filter cannot be removed and goes
on to every child. Calls are named for this machine's architecture: a program
under qemu-arm-static makes its guest's calls through the emulator's own, so
the filter sees the calls the emulator makes on the guest's behalf
(tests/old_kernel/README). --list prints the calls refused here, one a line.
"""
import errno
import os
import sys

import seccomp

# Each system call added after Linux 3.2, with the release that added it.
NEWER_CALLS = {
    "kcmp": "3.5", "finit_module": "3.8", "sched_setattr": "3.14", "sched_getattr": "3.14",
    "renameat2": "3.15", "seccomp": "3.17", "getrandom": "3.17", "memfd_create": "3.17",
    "bpf": "3.18", "execveat": "3.19", "userfaultfd": "4.3", "membarrier": "4.3",
    "mlock2": "4.4", "copy_file_range": "4.5", "preadv2": "4.6", "pwritev2": "4.6",
    "pkey_mprotect": "4.9", "pkey_alloc": "4.9", "pkey_free": "4.9", "statx": "4.11",
    "io_pgetevents": "4.18", "rseq": "4.18",
    # 32-bit machines' 64-bit time calls.
    "clock_gettime64": "5.1", "clock_settime64": "5.1", "clock_adjtime64": "5.1",
    "clock_getres_time64": "5.1", "clock_nanosleep_time64": "5.1", "timer_gettime64": "5.1",
    "timer_settime64": "5.1", "timerfd_gettime64": "5.1", "timerfd_settime64": "5.1",
    "utimensat_time64": "5.1", "pselect6_time64": "5.1", "ppoll_time64": "5.1",
    "io_pgetevents_time64": "5.1", "recvmmsg_time64": "5.1", "mq_timedsend_time64": "5.1",
    "mq_timedreceive_time64": "5.1", "semtimedop_time64": "5.1",
    "rt_sigtimedwait_time64": "5.1", "futex_time64": "5.1", "sched_rr_get_interval_time64": "5.1",
    "pidfd_send_signal": "5.1", "io_uring_setup": "5.1", "io_uring_enter": "5.1",
    "io_uring_register": "5.1", "open_tree": "5.2", "move_mount": "5.2", "fsopen": "5.2",
    "fsconfig": "5.2", "fsmount": "5.2", "fspick": "5.2", "pidfd_open": "5.3", "clone3": "5.3",
    "openat2": "5.6", "pidfd_getfd": "5.6", "faccessat2": "5.8", "close_range": "5.9",
    "process_madvise": "5.10", "epoll_pwait2": "5.11", "mount_setattr": "5.12",
    "landlock_create_ruleset": "5.13", "landlock_add_rule": "5.13",
    "landlock_restrict_self": "5.13", "memfd_secret": "5.14", "process_mrelease": "5.15",
    "futex_waitv": "5.16", "set_mempolicy_home_node": "5.17", "cachestat": "6.5",
    "fchmodat2": "6.6",
}


def refused_here():
    """The names of NEWER_CALLS this machine's architecture has (that this
    libseccomp knows: a call newer than it is one no program here makes)."""
    names = []
    for name in NEWER_CALLS:
        try:
            if seccomp.resolve_syscall(seccomp.Arch.NATIVE, name) >= 0:
                names.append(name)
        except ValueError:
            pass
    return sorted(names)


def main(argv):
    if argv[:1] == ["--list"]:
        print("\n".join(refused_here()))
        return 0
    if argv[:1] == ["--"]:
        argv = argv[1:]
    if not argv:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    rules = seccomp.SyscallFilter(defaction=seccomp.ALLOW)
    if os.geteuid() == 0:
        # Root may load a filter without no_new_privs, which would also keep
        # the user namespaces of tests/in_old_root.sh from mounting binfmt_misc.
        rules.set_attr(seccomp.Attr.CTL_NNP, 0)
    for name in refused_here():
        rules.add_rule(seccomp.ERRNO(errno.ENOSYS), name)
    rules.load()
    try:
        os.execvp(argv[0], argv)
    except OSError as error:
        print("as_old_kernel.py: %s: %s" % (argv[0], error), file=sys.stderr)
        return 127


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
