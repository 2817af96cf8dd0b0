// Drawing one screen to PNG: the configuration screen the plug-in opens, as
// `corvexin session --screenshot` draws it. Prints the median, fastest and
// slowest time of N runs (draw and write), the first run apart (it opens the
// font files), and the process's peak memory.
//
// Usage: render_bench [RUNS] [FOLDER]   (default 200 runs, pictures written
// in FOLDER, default the temp folder)

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "standin/render/png_file.h"
#include "standin/render/session_camera.h"
#include "standin/render/simulated_receiver.h"

namespace {

long peakKilobytes() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace corvexin;
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    const std::filesystem::path folder = argc > 2 ? argv[2] : std::filesystem::temp_directory_path();
    const std::string file = (folder / ("corvexin-render-bench-" + std::to_string(::getpid()) + ".png")).string();

    render::SimulatedReceiver receiver;
    const long before_kb = peakKilobytes();
    render::SessionCamera camera(*receiver.ui, receiver.clock, "");
    std::vector<double> ms;
    double first_ms = 0;
    for (int i = 0; i <= runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        render::writePng(camera.draw(), file);
        const double took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (i == 0) {
            first_ms = took;
        } else {
            ms.push_back(took);
        }
    }
    std::filesystem::remove(file);
    std::sort(ms.begin(), ms.end());
    std::printf("render: one screen to PNG, %d runs: median %.2f ms, fastest %.2f ms, slowest %.2f ms; first run %.2f ms\n",
                runs, ms[ms.size() / 2], ms.front(), ms.back(), first_ms);
    std::printf("render: peak memory %.1f MB (%.1f MB before the first picture)\n", peakKilobytes() / 1024.0,
                before_kb / 1024.0);
    return 0;
}
