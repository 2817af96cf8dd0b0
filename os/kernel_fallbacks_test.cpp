/*
 * Tests KernelFallbacks against OldKernel, a KernelCalls that forwards to the real kernel but can
 * answer chosen calls with a set errno, so each fallback path runs on any machine. Most tests
 * compare what a fallback gives with what the direct call gives on a real temporary folder.
 * OldKernel's attempt counts check that an ENOSYS answer is remembered after one try, while other
 * errors are returned and not remembered. The random-byte tests fix the clock and the process id,
 * so that only the counter or one of those two values tells results apart.
 */
#include "os/kernel_fallbacks.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <string>

#include "testing/open_descriptor.h"
#include "testing/temp_root.h"

namespace corvexin::host {
namespace {

// The running kernel's calls, but those named in `missing` answer ENOSYS as
// an old kernel does, and those in `failing` the errno given. Counts every
// attempt of each call by name. The clock and process id are fixed.
class OldKernel final : public KernelCalls {
public:
    std::map<std::string, int> missing_or_failing;  // call name -> errno answered
    // Counted before the map is consulted, so refused attempts count as well.
    std::map<std::string, int> attempts;
    // It never moves unless a test sets it, so repeated uniqueBytes calls on one object differ
    // only by the counter.
    std::uint64_t clock_ns = 1'700'000'000'000'000'000u;
    std::uint64_t pid = 4321;

    int statx(int folder, const char* name, int flags, unsigned mask, struct statx& out) override {
        if (const int error = answer("statx")) return error;
        return real_.statx(folder, name, flags, mask, out);
    }
    int fstatat(int folder, const char* name, int flags, struct stat64& out) override {
        if (const int error = answer("fstatat")) return error;
        return real_.fstatat(folder, name, flags, out);
    }
    int setTimes64(int fd, const KernelTime (&times)[2]) override {
        if (const int error = answer("setTimes64")) return error;
        return real_.setTimes64(fd, times);
    }
    int setTimes(int fd, const timespec (&times)[2]) override {
        if (const int error = answer("setTimes")) return error;
        return real_.setTimes(fd, times);
    }
    int getRandom(unsigned char* buffer, std::size_t size, std::size_t& got) override {
        // `got` is cleared before any answer, because uniqueBytes adds `got` to its count even
        // when the call fails.
        got = 0;
        if (const int error = answer("getRandom")) return error;
        return real_.getRandom(buffer, size, got);
    }
    int readUrandom(unsigned char* buffer, std::size_t size) override {
        if (const int error = answer("readUrandom")) return error;
        return real_.readUrandom(buffer, size);
    }
    std::uint64_t processId() override { return pid; }
    std::uint64_t clockNs() override { return clock_ns; }

private:
    // Records the attempt, then returns the errno set for the call, or 0 to let the real call run.
    int answer(const std::string& call) {
        ++attempts[call];
        const auto found = missing_or_failing.find(call);
        return found == missing_or_failing.end() ? 0 : found->second;
    }

    RealKernelCalls real_;
};

using Descriptor = test_support::OpenDescriptor;

// Compares every field the fallback fills, so a field that fstatat64 gives differently from statx,
// such as the device number or a time, shows up here.
void expectSameStatus(const EntryStatus& got, const EntryStatus& want, const std::string& what) {
    EXPECT_EQ(got.kind, want.kind) << what;
    EXPECT_EQ(got.mode, want.mode) << what;
    EXPECT_EQ(got.size, want.size) << what;
    EXPECT_EQ(got.device, want.device) << what;
    EXPECT_EQ(got.inode, want.inode) << what;
    EXPECT_EQ(got.accessed, want.accessed) << what;
    EXPECT_EQ(got.modified, want.modified) << what;
}

TEST(KernelFallbacks, WithoutStatxEveryKindOfEntryReadsAsWithIt) {
    TempRoot root;
    root.writeFile("/file", "twelve bytes", 0640);
    root.makeFolder("/folder");
    root.makeLink("/link", "file");
    root.makeLink("/dangling", "nowhere");
    struct Case {
        const char* what;
        const char* path;
        int flags;
        int error;
    };
    // The ENOENT and ENOTDIR rows check that the fallback fails the same way statx does, not only
    // that its successes match.
    const Case cases[] = {
        {"a file", "/file", 0, 0},
        {"a folder", "/folder", 0, 0},
        {"a link itself", "/link", AT_SYMLINK_NOFOLLOW, 0},
        {"a link followed", "/link", 0, 0},
        {"a dangling link itself", "/dangling", AT_SYMLINK_NOFOLLOW, 0},
        {"a dangling link followed", "/dangling", 0, ENOENT},
        {"a missing name", "/missing", 0, ENOENT},
        {"below a file", "/file/below", 0, ENOTDIR},
    };
    OldKernel old_kernel;
    old_kernel.missing_or_failing["statx"] = ENOSYS;
    KernelFallbacks old(old_kernel);
    // Nothing is refused here: this object gives the statx answers to compare against and still
    // counts its calls.
    OldKernel new_kernel;
    KernelFallbacks current(new_kernel);
    for (const Case& c : cases) {
        const std::string path = root.real(c.path);
        EntryStatus got;
        EntryStatus want;
        EXPECT_EQ(old.status(AT_FDCWD, path.c_str(), c.flags, got), c.error) << c.what;
        EXPECT_EQ(current.status(AT_FDCWD, path.c_str(), c.flags, want), c.error) << c.what;
        if (c.error == 0) expectSameStatus(got, want, c.what);
    }
    // An open file, by its descriptor.
    const Descriptor fd(root.real("/file"));
    EntryStatus got;
    EntryStatus want;
    // An empty name with AT_EMPTY_PATH covers the descriptor form, which fileStatus uses.
    ASSERT_EQ(old.status(fd.get(), "", AT_EMPTY_PATH, got), 0);
    ASSERT_EQ(current.status(fd.get(), "", AT_EMPTY_PATH, want), 0);
    expectSameStatus(got, want, "by descriptor");

    // statx was tried once; the kernel's answer was remembered.
    EXPECT_EQ(old_kernel.attempts["statx"], 1);
    // Eight rows plus the descriptor read, nine in all: the first call reached fstatat64 after its
    // ENOSYS, and every later one went there directly.
    EXPECT_EQ(old_kernel.attempts["fstatat"], static_cast<int>(std::size(cases)) + 1);
    // With statx available, no call falls back.
    EXPECT_EQ(new_kernel.attempts["fstatat"], 0);
}

TEST(KernelFallbacks, WithoutStatxTimesPast2038ReadRight) {
    constexpr std::int64_t k2040 = 2208988800;
    constexpr std::int64_t k2100 = 4102444800;
    TempRoot root;
    root.writeFile("/file", "bytes");
    const Descriptor fd(root.real("/file"), O_WRONLY);
    ASSERT_GE(fd.get(), 0);
    OldKernel new_kernel;
    KernelFallbacks current(new_kernel);
    // The times are written by the kernel's full-width call, and below they are read back through
    // fstatat64 alone.
    ASSERT_EQ(current.setTimes(fd.get(), {k2040, 5}, {k2100, 6}), 0);

    OldKernel old_kernel;
    old_kernel.missing_or_failing["statx"] = ENOSYS;
    KernelFallbacks old(old_kernel);
    EntryStatus st;
    ASSERT_EQ(old.status(AT_FDCWD, root.real("/file").c_str(), 0, st), 0);
    // k2100 lies past 2038 but before 2106, the range in which a 32-bit kernel's seconds, read
    // back as unsigned, come out right.
    EXPECT_EQ(st.accessed, (FileTime{k2040, 5}));
    EXPECT_EQ(st.modified, (FileTime{k2100, 6}));
}

TEST(KernelFallbacks, AStatxErrorOtherThanEnosysIsTheAnswerAndNotRemembered) {
    TempRoot root;
    root.writeFile("/file", "bytes");
    OldKernel kernel;
    kernel.missing_or_failing["statx"] = EACCES;
    KernelFallbacks fallbacks(kernel);
    EntryStatus st;
    EXPECT_EQ(fallbacks.status(AT_FDCWD, root.real("/file").c_str(), 0, st), EACCES);
    kernel.missing_or_failing.clear();
    // statx is tried again after the list of failing calls is cleared, because EACCES did not set
    // no_statx_.
    EXPECT_EQ(fallbacks.status(AT_FDCWD, root.real("/file").c_str(), 0, st), 0);
    EXPECT_EQ(st.size, 5u);
    EXPECT_EQ(kernel.attempts["statx"], 2);
    // No attempt fell back, whether statx failed or not.
    EXPECT_EQ(kernel.attempts["fstatat"], 0);
}

TEST(KernelFallbacks, WithoutTheTime64CallTimesThatFitAreSetAndOthersLeftAsTheyWere) {
    constexpr std::int64_t k2001 = 1000000000;
    constexpr std::int64_t k2040 = 2208988800;
    const bool time_t_is_32_bits = sizeof(time_t) < sizeof(std::int64_t);
    TempRoot root;
    root.writeFile("/file", "bytes");
    const Descriptor fd(root.real("/file"), O_WRONLY);
    ASSERT_GE(fd.get(), 0);
    OldKernel kernel;
    kernel.missing_or_failing["setTimes64"] = ENOSYS;
    KernelFallbacks fallbacks(kernel);

    // k2001 fits every time_t, so futimens sets both times.
    ASSERT_EQ(fallbacks.setTimes(fd.get(), {k2001, 5}, {k2001 + 1, 999999999}), 0);
    EntryStatus st;
    ASSERT_EQ(fallbacks.status(fd.get(), "", AT_EMPTY_PATH, st), 0);
    EXPECT_EQ(st.accessed, (FileTime{k2001, 5}));
    EXPECT_EQ(st.modified, (FileTime{k2001 + 1, 999999999}));

    // The access time fits, the modification time only where time_t is 64 bits.
    ASSERT_EQ(fallbacks.setTimes(fd.get(), {k2001 + 2, 7}, {k2040, 8}), 0);
    ASSERT_EQ(fallbacks.status(fd.get(), "", AT_EMPTY_PATH, st), 0);
    EXPECT_EQ(st.accessed, (FileTime{k2001 + 2, 7}));
    // With a 32-bit time_t, the k2040 modification time is sent as UTIME_OMIT, so the time from
    // the first call stays.
    const FileTime expected = time_t_is_32_bits ? FileTime{k2001 + 1, 999999999} : FileTime{k2040, 8};
    EXPECT_EQ(st.modified, expected);

    // Only a 32-bit machine has the 64-bit call, and it was tried once.
    EXPECT_EQ(kernel.attempts["setTimes64"], time_t_is_32_bits ? 1 : 0);
    // futimens ran for both calls, after a single ENOSYS on a 32-bit machine and directly
    // elsewhere.
    EXPECT_EQ(kernel.attempts["setTimes"], 2);
}

TEST(KernelFallbacks, TimesErrorsArePassedOn) {
    OldKernel kernel;
    KernelFallbacks fallbacks(kernel);
    // With descriptor -1, EBADF comes from the 64-bit call on a 32-bit time_t and from futimens
    // otherwise; either way it is returned and not taken for ENOSYS.
    EXPECT_EQ(fallbacks.setTimes(-1, {1, 0}, {1, 0}), EBADF);
    kernel.missing_or_failing["setTimes64"] = ENOSYS;
    // With the 64-bit call refused, futimens is what returns EBADF.
    EXPECT_EQ(fallbacks.setTimes(-1, {1, 0}, {1, 0}), EBADF);
}

std::string bytesOf(KernelFallbacks& fallbacks) {
    unsigned char bytes[8];
    // The buffer is zeroed first, so bytes that were never written would make two results compare
    // equal.
    std::memset(bytes, 0, sizeof bytes);
    fallbacks.uniqueBytes(bytes, sizeof bytes);
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

TEST(KernelFallbacks, WithoutGetrandomTheBytesComeFromUrandomAndGetrandomIsTriedOnce) {
    OldKernel kernel;
    kernel.missing_or_failing["getRandom"] = ENOSYS;
    KernelFallbacks fallbacks(kernel);
    const std::string first = bytesOf(fallbacks);
    const std::string second = bytesOf(fallbacks);
    EXPECT_NE(first, second);
    // The ENOSYS set no_getrandom_, so the second call went straight to /dev/urandom.
    EXPECT_EQ(kernel.attempts["getRandom"], 1);
    EXPECT_EQ(kernel.attempts["readUrandom"], 2);
}

TEST(KernelFallbacks, WithoutAnyRandomSourceNamesStillDifferWithinAndBetweenProcesses) {
    OldKernel kernel;
    kernel.missing_or_failing = {{"getRandom", ENOSYS}, {"readUrandom", ENOENT}};
    KernelFallbacks fallbacks(kernel);
    // The clock stands still: only the counter moves.
    const std::string first = bytesOf(fallbacks);
    const std::string second = bytesOf(fallbacks);
    // The seed is the same both times; the count goes from 0 to 1, which changes the mixed word.
    EXPECT_NE(first, second);

    // Another process at the same instant, with its own counter.
    OldKernel other_kernel;
    // A new KernelFallbacks starts its counter at 0, so only the process id differs from the first
    // call.
    other_kernel.missing_or_failing = kernel.missing_or_failing;
    other_kernel.pid = kernel.pid + 1;
    KernelFallbacks other(other_kernel);
    EXPECT_NE(bytesOf(other), first);

    // The same process a nanosecond later, counter aside.
    OldKernel later_kernel;
    later_kernel.missing_or_failing = kernel.missing_or_failing;
    // The process id and the counter match the first call; only the clock differs, by 1 ns.
    later_kernel.clock_ns = kernel.clock_ns + 1;
    KernelFallbacks later(later_kernel);
    EXPECT_NE(bytesOf(later), first);
    // Four fills were made on this object, and the ENOSYS kept getrandom to a single attempt.
    EXPECT_EQ(kernel.attempts["getRandom"], 1);
}

TEST(KernelFallbacks, AGetrandomThatFailsOtherwiseFallsBackWithoutBeingForgotten) {
    OldKernel kernel;
    kernel.missing_or_failing["getRandom"] = EFAULT;
    KernelFallbacks fallbacks(kernel);
    // EFAULT ends the getrandom loop and falls to /dev/urandom, but leaves no_getrandom_ unset.
    bytesOf(fallbacks);
    bytesOf(fallbacks);
    // So each fill tries getrandom again, giving two attempts and two reads of /dev/urandom.
    EXPECT_EQ(kernel.attempts["getRandom"], 2);
    EXPECT_EQ(kernel.attempts["readUrandom"], 2);
}

}  // namespace
}  // namespace corvexin::host
