// velt-cputest: runs public single-instruction test sets through the real
// processor cores, or a CP/M program on the Z80.
//
//   velt-cputest [--cpu z80|m68000] [-v] PATH...   files or directories
//   velt-cputest [-v] --cpm PROGRAM.COM
//
// Without --cpu each file's processor is told from its directory name or,
// failing that, from its contents (a Z80 file is an object of opcode groups,
// a 68000 file an array of tests). Exit code: 0 all tests passed or were
// excluded, 1 a test failed, 2 bad usage or an unreadable file.
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "runners.h"

namespace {

// Unknown has two uses: no --cpu was given, and a name or file that did not tell. Each further way
// of finding the processor is tried only while the value is still Unknown.
enum class TestCpu { Unknown, Z80, M68000 };

void cputest_usage() {
  std::fprintf(stderr,
               "usage: velt-cputest [--cpu z80|m68000] [-v] PATH...\n"
               "       velt-cputest [-v] --cpm PROGRAM.COM\n");
}

// Filters directory entries only; a file named on the command line is taken whatever its ending.
// The length is tested first because size() - n would wrap around for a name shorter than the
// ending. The match is case-sensitive.
bool cputest_is_test_file(const std::filesystem::path& p) {
  std::string name = p.filename().string();
  auto ends = [&](const char* tail) {
    size_t n = std::strlen(tail);
    return name.size() >= n && name.compare(name.size() - n, n, tail) == 0;
  };
  return ends(".json") || ends(".json.gz");
}

// The 68000 names are looked for first, so a text holding both, such as "z80-and-68k", gives
// M68000. The cast to unsigned char is needed because tolower is undefined for negative char
// values.
TestCpu cputest_cpu_from_name(const std::string& text) {
  std::string lower = text;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower.find("68000") != std::string::npos || lower.find("68k") != std::string::npos)
    return TestCpu::M68000;
  if (lower.find("z80") != std::string::npos) return TestCpu::Z80;
  return TestCpu::Unknown;
}

// The first non-blank byte of the (possibly compressed) file.
TestCpu cputest_cpu_from_contents(const std::string& path) {
  // gzopen also reads files that are not compressed, so .json and .json.gz take the same path
  // here.
  gzFile f = gzopen(path.c_str(), "rb");
  if (!f) return TestCpu::Unknown;
  char buf[256];
  // gzread returns -1 on an error; the loop below then does not run and the result is Unknown.
  int n = gzread(f, buf, sizeof buf);
  gzclose(f);
  for (int i = 0; i < n; ++i) {
    char c = buf[i];
    if (c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
    if (c == '{') return TestCpu::Z80;
    if (c == '[') return TestCpu::M68000;
    break;
  }
  return TestCpu::Unknown;
}

// The directory name wins over the contents: for "z80/00.json" the file is not opened here. A bare
// "00.json" has an empty parent name and goes on to the contents.
TestCpu cputest_detect(const std::string& file) {
  std::filesystem::path p(file);
  TestCpu cpu = cputest_cpu_from_name(p.parent_path().filename().string());
  if (cpu == TestCpu::Unknown) cpu = cputest_cpu_from_contents(file);
  return cpu;
}

}  // namespace

int main(int argc, char** argv) {
  CputestOptions options;
  TestCpu forced = TestCpu::Unknown;
  std::string cpm_program;
  std::vector<std::string> paths;

  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "-v" || arg == "--verbose") {
      options.verbose = true;
    } else if (arg == "--cpu") {
      if (i + 1 >= argc) {
        cputest_usage();
        return 2;
      }
      // Stepping i past the value keeps the loop from reading it as an option or a path.
      std::string name = argv[++i];
      if (name == "z80") {
        forced = TestCpu::Z80;
      } else if (name == "m68000" || name == "68000") {
        forced = TestCpu::M68000;
      } else {
        std::fprintf(stderr, "unknown processor '%s' (z80 or m68000)\n", name.c_str());
        return 2;
      }
    } else if (arg == "--cpm") {
      if (i + 1 >= argc) {
        cputest_usage();
        return 2;
      }
      cpm_program = argv[++i];
    } else if (arg == "-h" || arg == "--help") {
      cputest_usage();
      return 0;
    } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
      std::fprintf(stderr, "unknown option '%s'\n", arg.c_str());
      cputest_usage();
      return 2;
    } else {
      paths.push_back(arg);
    }
  }

  // CP/M mode runs one program on the Z80, so paths or --cpu m68000 beside it are a usage error,
  // while --cpu z80 is merely redundant.
  if (!cpm_program.empty()) {
    if (!paths.empty() || forced == TestCpu::M68000) {
      cputest_usage();
      return 2;
    }
    return cputest_run_cpm(cpm_program, options);
  }
  if (paths.empty()) {
    cputest_usage();
    return 2;
  }

  // Every path is resolved and sorted by processor before any test runs, so a bad path ends with 2
  // before any result is printed.
  std::vector<std::string> z80_files, m68000_files;
  for (const std::string& path : paths) {
    std::error_code ec;
    std::vector<std::string> files;
    TestCpu dir_cpu = TestCpu::Unknown;
    if (std::filesystem::is_directory(path, ec)) {
      // For "tests/z80/" the trailing slash makes filename() empty, and "." names nothing useful
      // either. The whole absolute path is then searched, so a name in any of its components can
      // decide.
      dir_cpu = cputest_cpu_from_name(std::filesystem::path(path).lexically_normal().filename().string());
      if (dir_cpu == TestCpu::Unknown)
        dir_cpu = cputest_cpu_from_name(std::filesystem::absolute(path, ec).lexically_normal().string());
      // Subdirectories are not entered; only regular files directly in this directory count.
      for (const auto& entry : std::filesystem::directory_iterator(path, ec)) {
        std::error_code fe;
        if (entry.is_regular_file(fe) && cputest_is_test_file(entry.path()))
          files.push_back(entry.path().string());
      }
      if (ec) {
        std::fprintf(stderr, "cannot read directory %s\n", path.c_str());
        return 2;
      }
      // The iteration order of a directory is unspecified; sorting makes the order of the output
      // repeatable.
      std::sort(files.begin(), files.end());
      if (files.empty()) {
        std::fprintf(stderr, "no test files (.json, .json.gz) in %s\n", path.c_str());
        return 2;
      }
    } else if (std::filesystem::is_regular_file(path, ec)) {
      files.push_back(path);
    } else {
      std::fprintf(stderr, "cannot open %s\n", path.c_str());
      return 2;
    }
    for (const std::string& file : files) {
      // Order of precedence: --cpu, then the directory argument's name, then the single file's own
      // directory and contents.
      TestCpu cpu = forced;
      if (cpu == TestCpu::Unknown) cpu = dir_cpu;
      if (cpu == TestCpu::Unknown) cpu = cputest_detect(file);
      if (cpu == TestCpu::Z80) {
        z80_files.push_back(file);
      } else if (cpu == TestCpu::M68000) {
        m68000_files.push_back(file);
      } else {
        std::fprintf(stderr, "%s: cannot tell the processor (use --cpu)\n", file.c_str());
        return 2;
      }
    }
  }

  // Both runners run even if the first reports failures. The larger code wins, so an unreadable
  // file (2) outranks a failed test (1).
  int result = 0;
  if (!z80_files.empty()) result = std::max(result, cputest_run_z80(z80_files, options));
  if (!m68000_files.empty()) result = std::max(result, cputest_run_m68000(m68000_files, options));
  return result;
}
