/*
 * Replaces the running process with the pictures program that sits beside this executable, passing
 * the same arguments. The folder comes from the /proc/self/exe link. If that link cannot be read,
 * or if execv returns, the reason goes to standard error and the result is 1.
 */
#include "app/hand_over.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>

namespace corvexin::app {

int handOverToPicturesProgram(char** argv) {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        std::cerr << "corvexin: pictures of the screen are drawn by " << kPicturesProgram
                  << " in this program's folder, which /proc/self/exe does not tell: " << error.message() << "\n";
        return 1;
    }
    const std::string path = (self.parent_path() / kPicturesProgram).string();
    // What is buffered would be lost with this process's image.
    std::cout.flush();
    std::fflush(nullptr);
    ::execv(path.c_str(), argv);
    // errno is saved at once, before the stream writes below can change it.
    const int failure = errno;
    std::cerr << "corvexin: pictures of the screen are drawn by " << path
              << ", which cannot be started: " << std::strerror(failure) << "\n";
    return 1;
}

}  // namespace corvexin::app
