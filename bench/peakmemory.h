#pragma once
// The process's own peak resident memory, for the benchmarks' memory figures.
#include <fstream>
#include <string>

namespace benchmemory {

// Starts the process's peak resident memory afresh; false where the kernel does not allow it.
inline bool resetPeakMemory()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    return bool(clear.flush());
}

// The peak resident memory since the last reset, MB (VmHWM); 0 when it cannot be read.
inline double peakMemoryMb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, 6, "VmHWM:") == 0)
            return std::stod(line.substr(6)) / 1024.0;
    }
    return 0.0;
}

}  // namespace benchmemory
