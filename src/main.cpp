// Start-up: choose the run mode from the command line.

#include <algorithm>
#include <cstdio>
#include <string_view>

int main(int argc, char** argv) {
  bool service = std::any_of(argv + 1, argv + argc,
                             [](const char* arg) { return std::string_view(arg) == "--service"; });
  if (service) {
    // No service control manager on Linux: the dispatcher cannot be started.
    std::fputs("Service error: Failed to start service dispatcher: IO error in winapi call\n",
               stderr);
    return 1;
  }
  std::fputs("error while running Halvorix Suite: the desktop shell is not built yet\n", stderr);
  return 1;
}
