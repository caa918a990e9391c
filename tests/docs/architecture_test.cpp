// The architecture page (docs/architecture.md) against the source tree, so
// that it cannot fall behind the code: every folder of src/ has a heading of
// its own, every component (a file stem of src/, and of the folders the page
// lists file by file: tests/support/ and tools/cputest/) is named under its
// folder's heading or by its full path, in an item that says what it does,
// and every file or folder the page names exists.
//
// Names are read from `code spans`: "name.*", "name.cpp", "m68kops*.cpp" and
// "host/state_dir.cpp" are taken relative to the folder of the heading above
// them; names that begin with src/, tests/, tools/ or docs/ are full paths.
#include <fnmatch.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_paths.h"

namespace {

// The defaulted comparison is exact, order and repeats included. check_page gives folders and
// components in sorted order and missing names in page order, so a wrong name written twice is
// listed twice.
struct PageFindings {
  std::vector<std::string> folders_without_heading;  // "src/video/"
  std::vector<std::string> components_not_named;     // "src/video/artwork"
  std::vector<std::string> names_without_file;       // as the page writes them
  bool operator==(const PageFindings&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PageFindings. Without it a failed EXPECT_EQ would print the struct as raw bytes.
void PrintTo(const PageFindings& f, std::ostream* out) {
  auto list = [&](const char* what, const std::vector<std::string>& names) {
    *out << what << ":";
    for (const std::string& name : names) *out << " " << name;
    *out << "; ";
  };
  list("folders without heading", f.folders_without_heading);
  list("components not named", f.components_not_named);
  list("names without file", f.names_without_file);
}

// A name is an item's own only when the item also says what it names.
constexpr int DESCRIPTION_WORDS_MIN = 3;

// Outside src/, the folders whose every component the page names, each
// under its own heading (subfolders included: `host/ui_canvas.*`).
constexpr const char* LISTED_FOLDERS[] = {"tests/support/", "tools/cputest/"};

// rfind with position 0 can match only at the start, which makes it a prefix test. "README.md" is
// therefore a short name, although it lies at the top of the tree.
bool is_full_path(const std::string& name) {
  for (const char* root : {"src/", "tests/", "tools/", "docs/"})
    if (name.rfind(root, 0) == 0) return true;
  return false;
}

// The parameter is unsigned char because isalnum is undefined for negative values, which UTF-8
// bytes become where char is signed. Code such as `f(x)` or `a::b` drops out here.
bool path_characters_only(const std::string& name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '_' || c == '*' || c == '.' || c == '/' || c == '-';
  });
}

// Tells file names from the other words in code spans by their ending. The stem before the
// extension may be a bare "*", so "*.h" passes here, and check_page decides what such a pattern
// may name.
bool names_a_file(const std::string& name) {
  if (!path_characters_only(name) || name[0] == '.' || name[0] == '/' || name[0] == '-') return false;
  for (const char* extension : {".*", ".cpp", ".h", ".md", ".py", ".sh", ".s", ".asm", ".txt"}) {
    const size_t n = std::strlen(extension);
    if (name.size() > n && name.compare(name.size() - n, n, extension) == 0) return true;
  }
  return false;
}

// Only full paths count, so a heading with `video/` opens no section while one with `src/video/`
// does. The prefix test comes first and also guarantees that back() has a character to read.
bool names_a_folder(const std::string& name) {
  return is_full_path(name) && path_characters_only(name) && name.back() == '/';
}

// The words of every `code span` of a text.
std::vector<std::string> code_names(const std::string& text) {
  std::vector<std::string> names;
  // Backticks are taken in pairs and the search resumes after the closing one. An unpaired
  // backtick ends the scan, so names after it in the item are lost.
  for (size_t open = text.find('`'); open != std::string::npos; open = text.find('`', open + 1)) {
    const size_t close = text.find('`', open + 1);
    if (close == std::string::npos) break;
    std::istringstream words(text.substr(open + 1, close - open - 1));
    for (std::string word; words >> word;) {
      while (!word.empty() && (word.back() == ',' || word.back() == ';')) word.pop_back();
      // One span may hold several names: `a.cpp, b.h` gives "a.cpp" and "b.h". A word of commas
      // alone is pushed as an empty string, which both name tests refuse.
      names.push_back(word);
    }
    open = close;
  }
  return names;
}

// Counts runs of at least two letters after dropping the code spans. "- `osd.h`: the one header"
// gives three words and just reaches DESCRIPTION_WORDS_MIN; a lone "a", digits and punctuation add
// nothing.
int words_outside_code(const std::string& text) {
  std::string prose;
  bool in_code = false;
  for (char c : text) {
    if (c == '`') in_code = !in_code;
    else if (!in_code) prose += c;
  }
  int words = 0, letters = 0;
  // The added space closes a word that ends the text, which would otherwise go uncounted.
  for (char c : prose + ' ') {
    if (std::isalpha(static_cast<unsigned char>(c))) {
      ++letters;
      continue;
    }
    if (letters >= 2) ++words;
    letters = 0;
  }
  return words;
}

// The page's items: a heading, a list item, a table row or a paragraph, with
// their continuation lines.
std::vector<std::string> page_items(const std::string& page) {
  std::vector<std::string> items;
  std::istringstream lines(page);
  bool open = false;
  for (std::string line; std::getline(lines, line);) {
    const size_t first = line.find_first_not_of(' ');
    // A blank line closes the item, so the next line starts a new one even without a marker.
    if (first == std::string::npos) {
      open = false;
      continue;
    }
    // Indentation is dropped, so a nested list item becomes an item of its own and needs its own
    // description.
    const std::string rest = line.substr(first);
    const size_t digits = rest.find_first_not_of("0123456789");
    // For "12. text" digits is 2 and ". " follows. A line of digits alone gives npos, which has to
    // be ruled out before compare, since compare throws for a position past the end.
    const bool numbered = digits > 0 && digits != std::string::npos && rest.compare(digits, 2, ". ") == 0;
    const bool starts_item = rest[0] == '#' || rest[0] == '|' || rest.rfind("- ", 0) == 0 || numbered;
    // open is false until a first item exists, so back() is not reached on an empty vector.
    if (starts_item || !open)
      items.push_back(rest);
    else
      items.back() += " " + rest;
    // A heading takes no continuation lines. Text directly below it becomes a separate paragraph,
    // so its names are read as contents of the section and not as part of the heading.
    open = rest[0] != '#';
  }
  return items;
}

// Keeps the trailing slash: "src/video/artwork" gives "src/video/". Without a slash rfind returns
// npos, npos + 1 wraps to 0 and the result is empty.
std::string parent_folder(const std::string& path) { return path.substr(0, path.rfind('/') + 1); }

// The folder whose heading names a component: its own in src/, else the
// listed folder it lies in.
std::string section_folder(const std::string& stem) {
  // "tests/support/host/ui_canvas" belongs to "tests/support/", so the failure message can suggest
  // `host/ui_canvas.*` there instead of asking for a heading for the subfolder.
  for (const char* folder : LISTED_FOLDERS)
    if (stem.rfind(folder, 0) == 0) return folder;
  return parent_folder(stem);
}

bool holds_components(const std::string& file) {
  if (file.rfind("src/", 0) == 0) return true;
  return std::any_of(std::begin(LISTED_FOLDERS), std::end(LISTED_FOLDERS),
                     [&](const char* folder) { return file.rfind(folder, 0) == 0; });
}

// `files`: every file of the source tree, relative to its top ("src/osd.h").
PageFindings check_page(const std::string& page, const std::vector<std::string>& files) {
  std::map<std::string, std::vector<std::string>> components;  // stem: its files
  std::set<std::string> folders;
  for (const std::string& file : files) {
    if (!holds_components(file)) continue;
    const size_t dot = file.rfind('.');
    const std::string extension = dot == std::string::npos ? "" : file.substr(dot);
    if (extension != ".cpp" && extension != ".h") continue;
    // artwork.cpp and artwork.h share the key "src/video/artwork" and form one component, for
    // which naming either file is enough.
    components[file.substr(0, dot)].push_back(file);
    if (file.rfind("src/", 0) != 0) continue;
    // Climbs towards the root, cutting the trailing slash so that parent_folder moves up one
    // level. "src/cpu/m68000/m68kops0.cpp" adds "src/cpu/m68000/" and "src/cpu/", so a folder
    // holding only subfolders needs a heading too. The climb stops at "src/", which is 4
    // characters long.
    for (std::string folder = parent_folder(file); folder.size() > 4; folder = parent_folder(folder.substr(0, folder.size() - 1)))
      folders.insert(folder);
  }
  folders.insert("src/");

  PageFindings findings;
  std::set<std::string> headed_folders, named_files;
  std::string heading_folder;
  for (const std::string& item : page_items(page)) {
    const std::vector<std::string> names = code_names(item);
    if (item[0] == '#') {
      // A heading without a folder ends the section before it. Short names below it are then
      // looked up anywhere in the tree but name no component.
      heading_folder.clear();
      for (const std::string& name : names)
        if (names_a_folder(name)) {
          // The first folder in a heading owns the section; a second one in the same heading does
          // not count as headed.
          heading_folder = name;
          headed_folders.insert(name);
          break;
        }
      continue;
    }
    // The words are counted over the whole item, so one description serves all the names in it.
    const bool described = words_outside_code(item) >= DESCRIPTION_WORDS_MIN;
    for (const std::string& name : names) {
      if (names_a_folder(name)) {
        // The tree is known by its files alone, so a folder exists when some file path begins with
        // it. An empty folder counts as missing.
        const bool exists = std::any_of(files.begin(), files.end(), [&](const std::string& f) { return f.rfind(name, 0) == 0; });
        if (!exists) findings.names_without_file.push_back(name);
        continue;
      }
      if (!names_a_file(name)) continue;
      // Outside a folder's section a short name may be any file of that name,
      // but it names no component there; nor does a pattern of many folders
      // or of every file ("src/**/*.cpp").
      const bool placed = is_full_path(name) || !heading_folder.empty();
      const std::string pattern = is_full_path(name) ? name : heading_folder.empty() ? "*/" + name : heading_folder + name;
      const std::string folder_part = parent_folder(pattern), file_part = pattern.substr(folder_part.size());
      // A star inside the file part is fine, as in `m68kops*.cpp`, but one that begins it, as in
      // `*.h`, would cover components without telling them apart.
      const bool names_components = placed && described && folder_part.find('*') == std::string::npos &&
                                    !file_part.empty() && file_part[0] != '*';
      bool exists = false;
      for (const std::string& file : files) {
        const bool match = fnmatch(pattern.c_str(), file.c_str(), 0) == 0 ||
                           (!placed && fnmatch(name.c_str(), file.c_str(), 0) == 0);
        if (!match) continue;
        exists = true;
        // Naming is stricter than existing: here a star stops at a slash, so a pattern for one
        // folder cannot claim the files of its subfolders.
        if (names_components && fnmatch(pattern.c_str(), file.c_str(), FNM_PATHNAME) == 0) named_files.insert(file);
      }
      // A short name within a section is reported with its folder, as "src/cpu/artwork.*", to show
      // where it was looked for; outside a section it is reported as written.
      if (!exists) findings.names_without_file.push_back(placed && !is_full_path(name) ? heading_folder + name : name);
    }
  }
  for (const std::string& folder : folders)
    if (!headed_folders.count(folder)) findings.folders_without_heading.push_back(folder);
  // Only components with no named file at all are reported.
  for (const auto& [stem, stem_files] : components)
    if (std::none_of(stem_files.begin(), stem_files.end(), [&](const std::string& f) { return named_files.count(f) > 0; }))
      findings.components_not_named.push_back(stem);
  return findings;
}

std::vector<std::string> source_tree_files() {
  namespace fs = std::filesystem;
  const fs::path top = test_source_path("");
  std::vector<std::string> files;
  // The top is listed without descending, so folders other than the four below stay out of the
  // search.
  for (const fs::directory_entry& entry : fs::directory_iterator(top))
    if (entry.is_regular_file()) files.push_back(entry.path().filename().string());
  // The iterator throws if one of these folders is missing, which fails the test instead of
  // checking a partial tree. generic_string keeps forward slashes, on which the prefix tests rely.
  for (const char* folder : {"src", "tests", "tools", "docs"})
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(top / folder))
      if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), top).generic_string());
  // Directory order is unspecified; sorting keeps the file lists in the failure messages the same
  // from run to run.
  std::sort(files.begin(), files.end());
  return files;
}

// A file that cannot be opened yields an empty string, which SetUp turns into a failure.
std::string read_page() {
  std::ifstream in(test_source_path("docs/architecture.md"));
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs the check afresh for each test, which then reports its own part of the findings. The fatal
// assertion in SetUp keeps the test body from running on a page that was not read.
class ArchitecturePage : public ::testing::Test {
 protected:
  void SetUp() override {
    files_ = source_tree_files();
    const std::string page = read_page();
    ASSERT_FALSE(page.empty()) << "docs/architecture.md cannot be read";
    findings_ = check_page(page, files_);
  }
  std::vector<std::string> files_;
  PageFindings findings_;
};

// ADD_FAILURE does not stop the test, so one run lists all the gaps.
TEST_F(ArchitecturePage, NamesEverySourceFolderAndComponent) {
  for (const std::string& folder : findings_.folders_without_heading)
    ADD_FAILURE() << "docs/architecture.md has no section for the source folder " << folder
                  << ": add a heading naming `" << folder << "` and what the folder holds";
  for (const std::string& stem : findings_.components_not_named) {
    std::string own;
    // The added dot keeps a stem "src/video/art" from collecting the files of "src/video/artwork".
    for (const std::string& file : files_)
      if (file.rfind(stem + ".", 0) == 0) own += (own.empty() ? "" : ", ") + file;
    const std::string section = section_folder(stem);
    ADD_FAILURE() << "docs/architecture.md does not name the component " << stem << " (" << own
                  << "): name `" << stem.substr(section.size()) << ".*` under the heading of " << section
                  << ", with what it does";
  }
}

TEST_F(ArchitecturePage, NamesOnlyFilesThatExist) {
  for (const std::string& name : findings_.names_without_file)
    ADD_FAILURE() << "docs/architecture.md names " << name << ", which matches no file of the source tree";
}

// check_page works on strings alone, so the cases use an invented tree and need no disk. Each page
// is complete but for the defect its case describes, and the expected lists follow the field
// order: folders, components, names.
TEST(ArchitecturePageCheck, FindsWhatThePageLeavesOutOrNamesWrongly) {
  const std::vector<std::string> files = {"README.md", "src/osd.h", "src/video/artwork.cpp", "src/video/artwork.h",
                                          "src/cpu/m68000/m68kops0.cpp", "src/cpu/m68000/m68kops4.cpp",
                                          "tests/support/temp_dir.h", "tests/support/host/ui_canvas.cpp",
                                          "tools/cputest/json.cpp", "tests/host/display_fixture.h"};
  const std::string complete_root = "### `src/`: the root\n\n- `osd.h`: the one header between core and host.\n";
  // `src/cpu/` has no files of its own here but still needs its heading. The opcode item runs over
  // two lines, so it also exercises the joining of continuation lines.
  const std::string complete_cpu =
      "### `src/cpu/`: cores\n\nThe cores live below.\n\n### `src/cpu/m68000/`: the 68000\n\n"
      "- `m68kops*.cpp`: the opcode handlers,\n  one unit per group of lines.\n";
  const std::string complete_video = "### `src/video/`: pictures\n\n- `artwork.*`: backdrops and overlays.\n";
  const std::string complete_support =
      "### `tests/support/`: what tests share\n\n- `temp_dir.*`: a folder per test.\n"
      "- `host/ui_canvas.*`: a canvas for the UI.\n";
  const std::string complete_cputest = "### `tools/cputest/`: the runner\n\n- `json.*`: the test files.\n";
  const std::string complete_src = complete_root + complete_cpu + complete_video;
  // Headed first, so that what a case adds stays in the sections of src/.
  const std::string tests = complete_support + complete_cputest;
  struct Case {
    const char* what;
    std::string page;
    PageFindings expected;
  };
  const Case cases[] = {
      {"every folder and component named", tests + complete_src, {}},
      {"a component left out", tests + complete_root + complete_cpu + "### `src/video/`: pictures\n\nNothing yet.\n",
       {{}, {"src/video/artwork"}, {}}},
      {"a folder without its heading",
       tests + complete_root + complete_cpu + "- `src/video/artwork.*`: backdrops and overlays.\n",
       {{"src/video/"}, {}, {}}},
      {"named without saying what it does",
       tests + complete_root + complete_cpu + "### `src/video/`: pictures\n\n- `artwork.*`\n",
       {{}, {"src/video/artwork"}, {}}},
      {"named under another folder's heading",
       tests + complete_src + "### `src/cpu/`: again\n\n- `artwork.*`: backdrops and overlays.\n",
       {{}, {}, {"src/cpu/artwork.*"}}},
      {"named in prose only, by its short name",
       tests + complete_root + complete_cpu +
           "### `src/video/`: pictures\n\n## Prose\n\nThe `artwork.cpp` module draws backdrops.\n",
       {{}, {"src/video/artwork"}, {}}},
      {"named only by a pattern of every file",
       tests + complete_root + complete_cpu +
           "### `src/video/`: pictures\n\n- every `src/**/*.cpp` and `*.h` file of the core\n",
       {{}, {"src/video/artwork"}, {}}},
      {"old file names and folders",
       tests + complete_src + "## Old\n\nThe `src/machine.cpp` file, `romload.h` and `src/old/` are gone; "
       "`tests/support/temp_dir.h` and `README.md` are not.\n",
       {{}, {}, {"src/machine.cpp", "romload.h", "src/old/"}}},
      {"a file of a listed folder's subfolder left out",
       "### `tests/support/`: what tests share\n\n- `temp_dir.*`: a folder per test.\n" + complete_cputest +
           complete_src,
       {{}, {"tests/support/host/ui_canvas"}, {}}},
      {"a tool's file left out and one that is gone named",
       complete_support + "### `tools/cputest/`: the runner\n\n- `main.cpp`: the entry.\n" + complete_src,
       {{}, {"tools/cputest/json"}, {"tools/cputest/main.cpp"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(check_page(c.page, files), c.expected) << c.what;
}

}  // namespace
