// The window tests' main. Every run opens its windows on an X server of its
// own, never on the desktop of whoever runs it (xdotool types there): unless
// it only lists its tests, the program starts itself again under xvfb-run,
// which gives it a server on a free display.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Set in the program's environment once it runs under its server.
constexpr char SERVER_STARTED[] = "VELT_WINDOW_TEST_SERVER";

bool only_lists_tests(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--gtest_list_tests") == 0) return true;
  return false;
}

int run_under_a_server_of_its_own(int argc, char** argv) {
  std::error_code error;
  const std::string self = std::filesystem::read_symlink("/proc/self/exe", error).string();
  if (error) {
    std::fprintf(stderr, "The window tests cannot find their own program (/proc/self/exe: %s)\n",
                 error.message().c_str());
    return 1;
  }
  std::vector<std::string> args = {"xvfb-run", "-a", "-s", "-screen 0 1024x768x24", self};
  args.insert(args.end(), argv + 1, argv + argc);
  std::vector<char*> arg_pointers;
  for (std::string& arg : args) arg_pointers.push_back(arg.data());
  arg_pointers.push_back(nullptr);
  setenv(SERVER_STARTED, "1", 1);
  execvp(arg_pointers[0], arg_pointers.data());
  std::fprintf(stderr, "The window tests cannot start xvfb-run (%s): install the package xvfb\n",
               std::strerror(errno));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv(SERVER_STARTED) && !only_lists_tests(argc, argv)) return run_under_a_server_of_its_own(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
