// The X server going away under a running picture: the program must end by
// itself, with no use of the freed screen and no hang. The test starts a
// private Xvfb, runs itself again in a child process that draws on it, and
// kills the server under the child.
#include <allegro.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "host/display.h"
#include "support/temp_dir.h"

namespace {

// The child: draws frames until the process is ended under it.
[[noreturn]] void draw_until_the_server_goes_away() {
  const GameLibrary* library = display_allegro_library();
  if (!library) std::_Exit(3);
  library->gfx_depth_select(16);
  if (library->gfx_mode_set(DISPLAY_DRIVER_AUTO, 320, 240) != 0) std::_Exit(4);
  install_keyboard();  // as a game run: input from the library's own thread too
  install_mouse();
  FrameBuffer fb;
  fb.width = 320;
  fb.height = 240;
  fb.depth = 16;
  fb.storage.assign(320 * 240 * 2, 0);
  for (int y = 0; y < 240; y++) fb.lines.push_back(fb.storage.data() + y * 640);
  auto start = std::chrono::steady_clock::now();
  for (size_t i = 0; i < fb.storage.size(); i++) fb.storage[i] = static_cast<uint8_t>(i);
  // Nothing but presenting: the screen is in use nearly all the time.
  while (std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
    library->present(fb);
    poll_keyboard();
  }
  std::_Exit(2);  // the display never went away
}

pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, int out_fd, int err_fd) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
  if (out_fd >= 0) dup2(out_fd, STDOUT_FILENO);
  if (err_fd >= 0) dup2(err_fd, STDERR_FILENO);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  _exit(127);
}

// Waits up to `seconds` for the process; false when it still runs.
bool wait_for(pid_t pid, int seconds, int* status) {
  for (int i = 0; i < seconds * 20; i++) {
    if (waitpid(pid, status, WNOHANG) == pid) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

TEST(DisplayLost, ProgramEndsByItself) {
  if (std::getenv("VELT_DISPLAY_LOST_CHILD")) draw_until_the_server_goes_away();
  TempDir dir;
  for (int run = 0; run < 4; run++) {  // the fault showed in one run of a few
    int display_pipe[2];
    ASSERT_EQ(pipe(display_pipe), 0);
    pid_t server = spawn({"Xvfb", "-displayfd", std::to_string(display_pipe[1]), "-screen", "0", "640x480x24",
                          "-nolisten", "tcp"},
                         {}, -1, -1);
    close(display_pipe[1]);
    char number[16] = {};
    ssize_t n = read(display_pipe[0], number, sizeof number - 1);
    close(display_pipe[0]);
    ASSERT_GT(n, 0) << "Xvfb did not start";
    std::string display = std::string(":").append(number, number + n - (number[n - 1] == '\n'));

    std::string err_path = dir.path() + "/child" + std::to_string(run) + ".err";
    FILE* err = std::fopen(err_path.c_str(), "w");
    ASSERT_NE(err, nullptr);
    pid_t child = spawn({"/proc/self/exe", "--gtest_filter=DisplayLost.ProgramEndsByItself"},
                        {"DISPLAY=" + display, "VELT_DISPLAY_LOST_CHILD=1"}, fileno(err), fileno(err));
    std::fclose(err);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500 + 300 * run));
    kill(server, SIGKILL);
    int status = 0;
    waitpid(server, &status, 0);
    bool ended = wait_for(child, 15, &status);
    if (!ended) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
    }
    std::string text = test_read_file(err_path);
    EXPECT_TRUE(ended) << "hang; stderr:\n" << text;
    EXPECT_TRUE(WIFEXITED(status)) << "ended by a signal; stderr:\n" << text;
    EXPECT_EQ(text.find("Sanitizer"), std::string::npos) << text;
    EXPECT_EQ(text.find("runtime error"), std::string::npos) << text;
    if (WIFEXITED(status)) { EXPECT_EQ(WEXITSTATUS(status), 1) << text; }
  }
}

}  // namespace
