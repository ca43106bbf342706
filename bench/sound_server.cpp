/*
 * Finds the process ids from the environment first, and from a pid file only when the variable is
 * unset.
 */
#include "sound_server.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

std::vector<pid_t> soundServer()
{
    std::vector<pid_t> pids;
    if (const char* listed = std::getenv("SOUND_SERVER_PIDS")) {
        std::istringstream words(listed);
        for (pid_t pid = 0; words >> pid;)
            pids.push_back(pid);
        return pids;
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::ifstream pidFile(std::string(runtime ? runtime : "") + "/pulse/pid");
    pid_t pid = 0;
    // A missing file and one that does not start with a number both fail this extraction.
    if (!(pidFile >> pid)) {
        std::fprintf(stderr, "no sound server pid (run under tests/support/with-pulse or with-pipewire)\n");
        std::exit(1);
    }
    return {pid};
}
