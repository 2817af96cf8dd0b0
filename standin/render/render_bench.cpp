// Drawing one screen to PNG: the configuration screen the plug-in opens, as
// `corvexin session --screenshot` draws it. Prints the median, fastest and
// slowest wall time of N runs (draw and write), the first run apart (it opens
// the font files), the median processor time of a run (which a busy machine
// disturbs less), and the process's peak memory.
//
// Usage: render_bench [RUNS] [FOLDER]   (default 200 runs, pictures written
// in FOLDER, default the temp folder)

#include <sys/resource.h>
#include <time.h>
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

double cpuMs() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1000 + static_cast<double>(now.tv_nsec) / 1e6;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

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
    std::vector<double> cpu_ms;
    std::vector<double> draw_cpu_ms;
    double first_ms = 0;
    for (int i = 0; i <= runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const double cpu_start = cpuMs();
        const render::Canvas canvas = camera.draw();
        const double cpu_drawn = cpuMs();
        render::writePng(canvas, file);
        const double took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (i == 0) {
            first_ms = took;
        } else {
            ms.push_back(took);
            cpu_ms.push_back(cpuMs() - cpu_start);
            draw_cpu_ms.push_back(cpu_drawn - cpu_start);
        }
    }
    std::filesystem::remove(file);
    std::sort(ms.begin(), ms.end());
    std::printf("render: one screen to PNG, %d runs: median %.2f ms, fastest %.2f ms, slowest %.2f ms; first run %.2f ms\n",
                runs, ms[ms.size() / 2], ms.front(), ms.back(), first_ms);
    std::printf("render: processor time of a run: median %.2f ms, of which drawing %.2f ms\n", median(cpu_ms),
                median(draw_cpu_ms));
    std::printf("render: peak memory %.1f MB (%.1f MB before the first picture)\n", peakKilobytes() / 1024.0,
                before_kb / 1024.0);
    return 0;
}
